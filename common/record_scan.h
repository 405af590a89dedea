// Reads the whole records of a file in order, straight from the host and
// without the record files' buffers, for the looks that a program takes at
// a file before it converts it (is it converted already, what would the
// conversion meet). Changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/host_files.h"

struct RecordScan {
  host::Outcome outcome;     // of the open or the read that failed; success else
  std::int64_t records = 0;  // the records handed to `visit`
};

// Hands each whole record to `visit`, numbered from 1, until it returns false
// or the records end; bytes behind the last whole record are left out.
RecordScan ScanRecords(std::string_view dosPath, std::size_t recordSize,
                       const std::function<bool(std::int64_t number, const std::uint8_t* record)>& visit);
