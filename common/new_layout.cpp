#include "new_layout.h"

#include "host/host_files.h"
#include "record_scan.h"

namespace {

// Whether every record of `recordSize` bytes passes the test; false when the
// file cannot be read.
bool EveryRecord(std::string_view dosPath, std::size_t recordSize, RecordTest test) {
  bool passes = true;
  const RecordScan scan = ScanRecords(dosPath, recordSize, [&](std::int64_t, const std::uint8_t* record) {
    passes = test(record);
    return passes;
  });
  return passes && scan.outcome.ok();
}

}  // namespace

FileLayout JudgeLayout(std::string_view dosPath, const Layouts& layouts) {
  // The size first, without opening the file: an old file hardly ever has a
  // size of whole new records, and is then never read here.
  std::uint64_t size = 0;
  if (!host::SizeAt(dosPath, size).ok() || size == 0 || size % layouts.newSize != 0) {
    return FileLayout::kOld;
  }
  const bool carriesNewValues = EveryRecord(dosPath, layouts.newSize, layouts.isNew);
  if (size % layouts.oldSize != 0) {
    return carriesNewValues ? FileLayout::kConverted : FileLayout::kChangedSince;
  }
  const bool hasOldShape = EveryRecord(dosPath, layouts.oldSize, layouts.isOld);
  if (carriesNewValues == hasOldShape) return FileLayout::kUncertain;
  return carriesNewValues ? FileLayout::kConverted : FileLayout::kOld;
}

bool HoldsOnlyNewRecords(std::string_view dosPath, std::size_t recordSize,
                         FixedValuesTest carriesFixedValues) {
  std::uint64_t size = 0;
  if (!host::SizeAt(dosPath, size).ok() || size == 0 || size % recordSize != 0) return false;
  return EveryRecord(dosPath, recordSize, carriesFixedValues);
}
