#include "preflight17.h"

#include <string>
#include <vector>

#include "host/host_files.h"
#include "io_result.h"
#include "king_record.h"
#include "player_record.h"
#include "record_scan.h"
#include "upgrade_check.h"
#include "upgrade_files17.h"

namespace {

// The first value of the player file that 0.17 does not allow ends the run,
// named as the conversion would name it.
void EnsureValuesInRange(const UpgradeFile& file) {
  std::int32_t number = 0;
  RangeFault fault;
  bool found = false;
  ScanRecords(file.path, file.oldSize, [&](std::int64_t at, const std::uint8_t* bytes) {
    number = static_cast<std::int32_t>(at);
    found = FindRangeFault(bytes, fault);
    return !found;
  });
  if (!found) return;
  SetWorkContext(file.path, &number);
  EndWithRangeFault(WorkContext(), fault);
}

// Readable, as the conversion's probe finds a file before it converts it.
bool Readable(const char* path) {
  host::FileHandle handle;
  if (!host::OpenFile(path, host::OpenMode::kReadOnly, handle).ok()) return false;
  host::CloseFile(handle);
  return true;
}

}  // namespace

void EnsureTheUpgradeCanStart17() {
  NoteWhenNoGameDirectory({});
  FileSurvey surveys[3];
  std::vector<std::string> converted;
  for (int i = 0; i < 3; ++i) {
    surveys[i] = SurveyFile(kUpgradeFiles17[i]);
    if (WillConvert(surveys[i])) converted.emplace_back(kUpgradeFiles17[i].path);
  }
  EnsureNotInUse(converted);
  for (int i = 0; i < 2; ++i) {
    if (WillConvert(surveys[i])) EnsureValuesInRange(kUpgradeFiles17[i]);
  }
  const UpgradeFile& king = kUpgradeFiles17[2];
  if (WillConvert(surveys[2]) && surveys[2].beyondLimit && Readable(king.path)) {
    EndWithTooManyKings(king.path, static_cast<std::int64_t>(surveys[2].records));
  }
}
