#include "new_layout.h"

#include "host/host_files.h"
#include "record_scan.h"

bool HoldsOnlyNewRecords(std::string_view dosPath, std::size_t recordSize,
                         FixedValuesTest carriesFixedValues) {
  // The size first, without opening the file: an old file hardly ever has a
  // size of whole new records, and is then never read here.
  std::uint64_t size = 0;
  if (!host::SizeAt(dosPath, size).ok() || size == 0 || size % recordSize != 0) return false;
  bool converted = true;
  const RecordScan scan = ScanRecords(dosPath, recordSize, [&](std::int64_t, const std::uint8_t* record) {
    converted = carriesFixedValues(record);
    return converted;
  });
  return converted && scan.outcome.ok() && scan.records > 0;
}
