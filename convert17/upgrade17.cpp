#include "upgrade17.h"

#include <cstdint>
#include <limits>
#include <string>

#include "colors.h"
#include "console_kit.h"
#include "file_alerts.h"
#include "host/diagnostics.h"
#include "io_result.h"
#include "program_end.h"
#include "king_record.h"
#include "before_converting.h"
#include "player_record.h"
#include "preflight17.h"
#include "record_file.h"
#include "upgrade_check.h"
#include "upgrade_files17.h"
#include "warning_lines.h"

namespace {

// The king file is the last of the table; the player files come before it.
const UpgradeFile& kKingFile = kUpgradeFiles17[2];

bool IsKing(const UpgradeFile& file) { return &file == &kKingFile; }

// The driver's globals, zero at start; nothing outside the driver sees them.
RecordFile tmpPlayerFile;
RecordFile oldPlayerFile;
RecordFile tmpKingFile;
RecordFile oldKingFile;
std::int32_t passNumber = 0;
std::int32_t recordIndex = 0;
bool fileSkipped = false;
std::int16_t kingCount = 0;

// Set by every File-Alert of the run, and by a file left because its layout
// cannot be told: the closing message then warns instead of announcing
// success.
bool alertShown = false;
bool fileUndecided = false;
// Set by a failed step before the erase: the old file then stays as it was
// and the temporary file keeps its name.
bool stepFailed = false;

// Takes the I/O result of the step just made; true when it failed, and
// then says on standard error what failed, beside the alert on the screen.
bool Failed() {
  const IoFailure failure = TakeIoFailure();
  if (failure.code == 0) return false;
  host::WriteDiagnostic(DescribeFailure(failure) + " (File-Alert)");
  alertShown = true;
  stepFailed = true;
  return true;
}

// One alert for each record whose write failed: a write-out of buffered
// records fails for each of its records that cannot be written.
void AlertFailedWrites(RecordFile& tmpFile, const char* name) {
  if (!Failed()) return;
  do {
    AlertWrite(name);
  } while (tmpFile.NextFailedWrite() && Failed());
}

// The record count of the old file, as each layout takes it.
std::int32_t CountRecords(const UpgradeFile& plan, RecordFile& oldFile) {
  const std::int32_t count = oldFile.Count();
  if (!IsKing(plan)) {
    CheckIo();  // a failed count of a player file ends the program
    return count;
  }
  // The king count is narrowed to 16 bits before its result is looked at.
  if (count < std::numeric_limits<std::int16_t>::min() || count > std::numeric_limits<std::int16_t>::max()) {
    EndWithTooManyKings(plan.path, count);
  }
  kingCount = static_cast<std::int16_t>(count);
  if (Failed()) AlertFileSize(plan.alertName);
  return kingCount;
}

// The file sequence, the same for all three files.
void ConvertFile(const UpgradeFile& plan, RecordFile& oldFile, RecordFile& tmpFile) {
  const bool king = IsKing(plan);
  const std::uint32_t oldSize = king ? kOldKingSize : kOldPlayerSize;
  const std::uint32_t newSize = king ? kNewKingSize : kNewPlayerSize;
  stepFailed = false;
  SetWorkContext(plan.path, &recordIndex);

  oldFile.Open(oldSize);
  if (Failed()) AlertDeniedAccess(plan.alertName);
  tmpFile.Create(newSize);
  if (Failed()) AlertCreate(plan.tmpAlertName);
  tmpFile.Close();
  if (Failed()) AlertClose(plan.tmpAlertName);
  tmpFile.Open(newSize);
  if (Failed()) AlertDeniedAccess(plan.tmpAlertName);
  tmpFile.Seek(0);
  if (Failed()) AlertSeek(plan.tmpAlertName, 1);

  const std::int32_t count = CountRecords(plan, oldFile);
  for (recordIndex = 1; recordIndex <= count; ++recordIndex) {
    if (king) {
      oldFile.Read(OldKingRec);
      if (Failed()) AlertRead(plan.alertName);
      ConvertKingRecord(OldKingRec, NewKingRec);
      tmpFile.Write(NewKingRec);
    } else {
      oldFile.Read(OldPlayerRec);
      if (Failed()) AlertRead(plan.alertName);
      ConvertPlayerRecord(OldPlayerRec, NewPlayerRec);
      tmpFile.Write(NewPlayerRec);
    }
    AlertFailedWrites(tmpFile, plan.tmpAlertName);
  }
  // The records still buffered are written now: a failure is a failed write.
  tmpFile.Flush();
  AlertFailedWrites(tmpFile, plan.tmpAlertName);

  oldFile.Close();
  if (Failed()) AlertClose(plan.alertName);
  tmpFile.Close();
  if (Failed()) AlertClose(plan.tmpAlertName);

  // Only a file whose every step succeeded takes the old file's place.
  if (!stepFailed) {
    oldFile.Erase();
    if (Failed()) AlertDelete(plan.alertName);
    tmpFile.Rename(plan.path);
    if (Failed()) AlertRename(plan.tmpPath, plan.path);
  }
  // A temporary file that did not take its old file's place holds no room
  // while the run goes on.
  if (stepFailed) tmpFile.RemoveUnfinished();
  WriteLineColor(color::kWhite, " DONE.");
}

Text ConvertingText(const char* path) {
  return JoinText(JoinText(JoinText("Converting ", path), " to "),
                  JoinText(kUpgrade17.releases.to, " format..."));
}

Text SkippedText(const char* path) { return JoinText(path, " not found. Skipped."); }

// A file not to convert, in the new layout or of a layout that cannot be
// told: its line, and true. An undecided file makes the closing message warn.
bool ShownAsLeft(const FileOutcome& look) {
  if (look.kind == FileOutcome::Kind::kConvert) return false;
  const bool undecided = look.kind == FileOutcome::Kind::kUndecided;
  WriteLineColor(undecided ? color::kLightRed : color::kGreen, look.line);
  fileUndecided = fileUndecided || undecided;
  return true;
}

}  // namespace

void RunUpgrade17() {
  ClearScreen();
  BlankLine();
  WriteBanner(kUpgrade17.releases);
  BlankLine();
  WriteFilesToConvert(kUpgrade17);
  BlankLine();
  BlankLine();
  WriteLineColor(color::kLightRed, "You should backup these files before proceeding.");
  WriteLineColor(color::kGreen, "");

  if (!AskYesNo("Go ahead with Conversion", 'N', AnswerEcho::kGreenLine)) {
    BlankLine();
    WriteLineColor(color::kLightRed, "Aborted.");
    EndProgram(0);
  }
  EnsureRoom(kUpgrade17.files, "DATA");
  EnsureTheUpgradeCanStart17();

  ClearScreen();
  BlankLine();
  fileSkipped = false;

  for (passNumber = 1; passNumber <= 2; ++passNumber) {
    const UpgradeFile& plan = kUpgradeFiles17[passNumber - 1];
    const FileOutcome look = LookBeforeConverting(plan);
    if (look.kind == FileOutcome::Kind::kMissing) {
      WriteLineColor(color::kLightRed, SkippedText(plan.path));
      fileSkipped = fileSkipped || plan.decides;
      continue;
    }
    if (ShownAsLeft(look)) continue;
    WriteColor(color::kGreen, ConvertingText(plan.path));
    tmpPlayerFile.Bind(plan.tmpPath);
    oldPlayerFile.Bind(plan.path);
    ConvertFile(plan, oldPlayerFile, tmpPlayerFile);
  }

  const FileOutcome look = LookBeforeConverting(kKingFile);
  if (look.kind == FileOutcome::Kind::kMissing) {
    WriteLineColor(color::kLightRed, SkippedText(kKingFile.path));
  } else if (!ShownAsLeft(look)) {
    WriteColor(color::kGreen, ConvertingText(kKingFile.path));
    tmpKingFile.Bind(kKingFile.tmpPath);
    oldKingFile.Bind(kKingFile.path);
    ConvertFile(kKingFile, oldKingFile, tmpKingFile);
  }

  const bool warned = fileSkipped || alertShown || fileUndecided;
  if (warned) {
    WriteWarningLines();
  } else {
    BlankLine();
    BlankLine();
    WriteClosingStars();
    WriteLineColor(color::kGreen, "DONE!");
    WriteColor(color::kGreen, "You should now view the file ");
    WriteColor(color::kYellow, "README!");
    WriteLineColor(color::kGreen, ", some editor options have");
    WriteLineColor(color::kGreen, "changed and some new have arrived. You probably want to look");
    WriteLineColor(color::kGreen, "them over.");
    BlankLine();
    BlankLine();
  }

  PressAKey();
  EndProgram(warned ? kWarningStatus : 0);
}
