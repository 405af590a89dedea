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

enum class Layout { kPlayer, kKing };

// One row of the file table, with the names its File-Alert lines give: the
// player passes name every failed step "FILEX" but the rename, the king file
// names its real paths.
struct FilePlan {
  Layout layout;
  const char* oldPath;
  const char* tmpPath;
  const char* oldName;
  const char* tmpName;
};

constexpr FilePlan kPlayerPlans[2] = {
    {Layout::kPlayer, "DATA\\USERS.DAT", "DATA\\USERS.TMP", "FILEX", "FILEX"},
    {Layout::kPlayer, "DATA\\NPCS.DAT", "DATA\\NPCS.TMP", "FILEX", "FILEX"},
};
constexpr FilePlan kKingPlan = {Layout::kKing, "DATA\\KING.DAT", "DATA\\KING.TMP",
                                "DATA\\KING.DAT", "DATA\\KING.TMP"};

// The driver's globals, zero at start; nothing outside the driver sees them.
RecordFile tmpPlayerFile;
RecordFile oldPlayerFile;
RecordFile tmpKingFile;
RecordFile oldKingFile;
Text bannerLine;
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
std::int32_t CountRecords(const FilePlan& plan, RecordFile& oldFile) {
  const std::int32_t count = oldFile.Count();
  if (plan.layout == Layout::kPlayer) {
    CheckIo();  // a failed count of a player file ends the program
    return count;
  }
  // The king count is narrowed to 16 bits before its result is looked at.
  if (count < std::numeric_limits<std::int16_t>::min() ||
      count > std::numeric_limits<std::int16_t>::max()) {
    EndWithTooManyKings(plan.oldPath, count);
  }
  kingCount = static_cast<std::int16_t>(count);
  if (Failed()) AlertFileSize(plan.oldName);
  return kingCount;
}

// The file sequence, the same for all three files.
void ConvertFile(const FilePlan& plan, RecordFile& oldFile, RecordFile& tmpFile) {
  const bool king = plan.layout == Layout::kKing;
  const std::uint32_t oldSize = king ? kOldKingSize : kOldPlayerSize;
  const std::uint32_t newSize = king ? kNewKingSize : kNewPlayerSize;
  stepFailed = false;
  SetWorkContext(plan.oldPath, &recordIndex);

  oldFile.Open(oldSize);
  if (Failed()) AlertDeniedAccess(plan.oldName);
  tmpFile.Create(newSize);
  if (Failed()) AlertCreate(plan.tmpName);
  tmpFile.Close();
  if (Failed()) AlertClose(plan.tmpName);
  tmpFile.Open(newSize);
  if (Failed()) AlertDeniedAccess(plan.tmpName);
  tmpFile.Seek(0);
  if (Failed()) AlertSeek(plan.tmpName, 1);

  const std::int32_t count = CountRecords(plan, oldFile);
  for (recordIndex = 1; recordIndex <= count; ++recordIndex) {
    if (king) {
      oldFile.Read(OldKingRec);
      if (Failed()) AlertRead(plan.oldName);
      ConvertKingRecord(OldKingRec, NewKingRec);
      tmpFile.Write(NewKingRec);
    } else {
      oldFile.Read(OldPlayerRec);
      if (Failed()) AlertRead(plan.oldName);
      ConvertPlayerRecord(OldPlayerRec, NewPlayerRec);
      tmpFile.Write(NewPlayerRec);
    }
    AlertFailedWrites(tmpFile, plan.tmpName);
  }
  // The records still buffered are written now: a failure is a failed write.
  tmpFile.Flush();
  AlertFailedWrites(tmpFile, plan.tmpName);

  oldFile.Close();
  if (Failed()) AlertClose(plan.oldName);
  tmpFile.Close();
  if (Failed()) AlertClose(plan.tmpName);

  // Only a file whose every step succeeded takes the old file's place.
  if (!stepFailed) {
    oldFile.Erase();
    if (Failed()) AlertDelete(plan.oldName);
    tmpFile.Rename(plan.oldPath);
    if (Failed()) AlertRename(plan.tmpPath, plan.oldPath);
  }
  // A temporary file that did not take its old file's place holds no room
  // while the run goes on.
  if (stepFailed) tmpFile.RemoveUnfinished();
  WriteLineColor(color::kWhite, " DONE.");
}

Text ConvertingText(const char* path) {
  return JoinText(JoinText("Converting ", path), " to 0.17 format...");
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
  bannerLine = RepeatText(51, Text(1, kBoxHorizontal));
  WriteLineColor(color::kLightMagenta, bannerLine);
  WriteColor(color::kMagenta, " Quelmyr Converter, version ");
  WriteColor(color::kLightBlue, "0.16");
  WriteColor(color::kMagenta, "  to  ");
  WriteLineColor(color::kYellow, "0.17");
  WriteLineColor(color::kLightMagenta, bannerLine);
  BlankLine();
  WriteLineColor(color::kLightGreen, "This program will Convert the following files :");
  WriteLineColor(color::kLightCyan, " DATA\\USERS.DAT");
  WriteLineColor(color::kLightCyan, " DATA\\NPCS.DAT");
  WriteLineColor(color::kLightCyan, " DATA\\KING.DAT");
  BlankLine();
  BlankLine();
  WriteLineColor(color::kLightRed, "You should backup these files before proceeding.");
  WriteLineColor(color::kGreen, "");

  if (!AskYesNo("Go ahead with Conversion", 'N', AnswerEcho::kGreenLine)) {
    BlankLine();
    WriteLineColor(color::kLightRed, "Aborted.");
    EndProgram(0);
  }
  EnsureRoom(kUpgradeFiles17, "DATA");
  EnsureTheUpgradeCanStart17();

  ClearScreen();
  BlankLine();
  fileSkipped = false;

  for (passNumber = 1; passNumber <= 2; ++passNumber) {
    const FilePlan& plan = kPlayerPlans[passNumber - 1];
    fileSkipped = false;
    const FileOutcome look = LookBeforeConverting(kUpgradeFiles17[passNumber - 1]);
    if (look.kind == FileOutcome::Kind::kMissing) {
      WriteLineColor(color::kLightRed, SkippedText(plan.oldPath));
      fileSkipped = true;
      continue;
    }
    if (ShownAsLeft(look)) continue;
    WriteColor(color::kGreen, ConvertingText(plan.oldPath));
    tmpPlayerFile.Bind(plan.tmpPath);
    oldPlayerFile.Bind(plan.oldPath);
    ConvertFile(plan, oldPlayerFile, tmpPlayerFile);
  }

  const FileOutcome look = LookBeforeConverting(kUpgradeFiles17[2]);
  if (look.kind == FileOutcome::Kind::kMissing) {
    WriteLineColor(color::kLightRed, SkippedText(kKingPlan.oldPath));
  } else if (!ShownAsLeft(look)) {
    WriteColor(color::kGreen, ConvertingText(kKingPlan.oldPath));
    tmpKingFile.Bind(kKingPlan.tmpPath);
    oldKingFile.Bind(kKingPlan.oldPath);
    ConvertFile(kKingPlan, oldKingFile, tmpKingFile);
  }

  const bool warned = fileSkipped || alertShown || fileUndecided;
  if (warned) {
    WriteWarningLines();
  } else {
    BlankLine();
    BlankLine();
    WriteLineColor(color::kWhite, "***************************************************");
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
