/*
 * Reads a file front to back through one buffer whose size is a whole multiple of `recordSize`, so
 * that no record straddles two reads. A failed open returns before the loop; a failed read leaves
 * it, keeping the count reached.
 */
#include "record_scan.h"

#include <algorithm>
#include <vector>

#include "record_file.h"

RecordScan ScanRecords(std::string_view dosPath, std::size_t recordSize,
                       const std::function<bool(std::int64_t number, const std::uint8_t* record)>& visit) {
  RecordScan scan;
  host::FileHandle file;
  scan.outcome = host::OpenFile(dosPath, host::OpenMode::kReadOnly, file);
  if (!scan.outcome.ok()) return scan;
  // Whole records at a time, as many as fit in the records' buffer (at least one).
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(1, kRecordBufferSize / recordSize) * recordSize);
  for (std::uint64_t at = 0;; at += buffer.size()) {
    std::size_t got = 0;
    scan.outcome = host::ReadAt(file, at, buffer.data(), buffer.size(), got);
    if (!scan.outcome.ok()) break;
    for (std::size_t k = 0; k + recordSize <= got; k += recordSize) {
      // The count rises before the call, so a record at which `visit` returns false is counted
      // too, and the outcome stays that of the successful read.
      if (!visit(++scan.records, buffer.data() + k)) {
        host::CloseFile(file);
        return scan;
      }
    }
    if (got < buffer.size()) break;
  }
  host::CloseFile(file);
  return scan;
}
