#include "upgrade_run.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backup.h"
#include "colors.h"
#include "console.h"
#include "console_kit.h"
#include "host/diagnostics.h"
#include "host/dos_errors.h"
#include "host/host_files.h"
#include "run_step.h"
#include "host/system.h"
#include "io_result.h"
#include "plan_findings.h"
#include "program_end.h"
#include "progress.h"
#include "record_file.h"
#include "upgrade_check.h"
#include "upgrade_plan.h"
#include "warning_lines.h"

namespace {

// The driver's globals, zero at start; nothing outside the driver sees them.
RecordFile tmpFile;
RecordFile oldFile;
std::int32_t recordIndex = 0;
// Set when a file that decides the closing message was not found, by every
// File-Alert of the run, by a file left because its layout cannot be told,
// and by a file that changed since the look: the closing message then warns
// instead of announcing success. A file that changed also ends the loop.
bool warned = false;
bool fileChanged = false;
// Set by a failed step before the erase: the old file then stays as it was
// and the temporary file keeps its name, until it is removed.
bool stepFailed = false;
// The failure of the last step that was alerted.
IoFailure lastAlerted;
// The plan the run acts on, and which of its files this run has converted,
// for the line that an end from outside the run writes.
const UpgradePlan* runPlan = nullptr;
std::vector<bool> convertedByRun;

// The file of `plan`, one of runPlan's, is converted by this run.
void MarkConverted(const FilePlan& plan) {
  convertedByRun[static_cast<std::size_t>(&plan - runPlan->files.data())] = true;
}

// "DATA\USERS.DAT was converted; DATA\NPCS.DAT and DATA\KING.DAT were not
// touched, and running the program again converts them".
std::string RunProgress() {
  if (runPlan == nullptr) return "no file was touched";
  std::vector<std::string> converted, untouched;
  for (std::size_t k = 0; k < runPlan->files.size(); ++k) {
    const FilePlan& file = runPlan->files[k];
    if (convertedByRun[k]) {
      converted.emplace_back(file.file->path);
    } else if (file.action == FileAction::kConvert || file.action == FileAction::kPutInPlace) {
      untouched.emplace_back(file.file->path);
    }
  }
  std::string text;
  if (!converted.empty())
    text = ListedInASentence(converted) + (converted.size() == 1 ? " was" : " were") + " converted";
  if (!untouched.empty()) {
    if (!text.empty()) text += "; ";
    text += ListedInASentence(untouched) + (untouched.size() == 1 ? " was" : " were") +
            " not touched, and running the program again converts " + (untouched.size() == 1 ? "it" : "them");
  }
  return text.empty() ? "no file was converted" : text;
}

void Show(int colour, const Text& text) {
  if (colour == kColourInForce) {
    ConsoleWrite(text);
    CheckIo();
  } else {
    WriteColor(static_cast<std::uint8_t>(colour), text);
  }
}

void ShowLine(int colour, const Text& text) {
  if (colour == kColourInForce) {
    ConsoleWriteLine(text);
    CheckIo();
  } else {
    WriteLineColor(static_cast<std::uint8_t>(colour), text);
  }
}

// A failed step of a program whose steps alert and go on: the line on
// standard error, then the step's File-Alert line; the failure is kept.
void Alert(const Upgrade& upgrade, FileStep step, const UpgradeFile& file, const IoFailure& failure) {
  host::WriteDiagnostic(DescribeFailure(failure) + " (File-Alert)");
  warned = true;
  stepFailed = true;
  lastAlerted = failure;
  upgrade.alert(step, file);
}

// Meets the I/O result of the step just made, as the program meets a
// failure: the program that ends at the first ends there with the run-time
// error report; the other alerts and goes on. True when it failed.
bool Met(const Upgrade& upgrade, FileStep step, const UpgradeFile& file,
         SourceLocation where = SourceLocation::current()) {
  if (upgrade.alert == nullptr) {
    CheckIo(where);
    return false;
  }
  const IoFailure failure = TakeIoFailure();
  if (failure.code == 0) return false;
  Alert(upgrade, step, file, failure);
  return true;
}

// The writes of the step just made, each failed one with its alert. A
// failure of the disk itself ends the file's conversion at its first alert:
// true, with that failure in lastAlerted.
bool MetFailedWrites(const Upgrade& upgrade, const UpgradeFile& file,
                     SourceLocation where = SourceLocation::current()) {
  if (upgrade.alert == nullptr) {
    CheckIo(where);
    return false;
  }
  for (IoFailure failure = TakeIoFailure(); failure.code != 0; failure = TakeIoFailure()) {
    Alert(upgrade, FileStep::kWrite, file, failure);
    if (host::IsDiskFailure(failure.code, failure.hostError)) return true;
    if (!tmpFile.NextFailedWrite()) break;
  }
  return false;
}

// The record count of the old file, as the table says to meet its failure.
// (A count beyond what the new release allows ended the run at the look.)
std::int32_t CountRecords(const Upgrade& upgrade, const UpgradeFile& file) {
  const std::int32_t count = oldFile.Count();
  if (file.countFailureEnds) {
    CheckIo();  // a failed count of this file ends the program
  } else {
    Met(upgrade, FileStep::kCount, file);
  }
  return count;
}

// The file changed since the look: left as it is, and the run goes no further.
void LeaveChanged(const Upgrade& upgrade, const FilePlan& plan) {
  TakeIoResult();
  oldFile.Close();
  tmpFile.Abandon();
  tmpFile.RemoveUnfinished();
  TakeIoResult();
  host::WriteDiagnostic(std::string(plan.file->path) +
                        " changed since the program looked at it (is the game running?): left as it is. Stop "
                        "the game, then run the program again.");
  ShowLine(upgrade.screens.skipColour, " changed since it was looked at. Left as it is.");
  fileChanged = warned = true;
}

// A failure of the disk (lastAlerted) ends the file's conversion, `done`
// records read or written (`step`) before it: the old file stays as it
// was, and its temporary file goes.
void EndAtDiskFailure(const Upgrade& upgrade, const FilePlan& plan, std::uint64_t done, FileStep step) {
  const UpgradeFile& file = *plan.file;
  const IoFailure& disk = lastAlerted;
  const bool reading = step == FileStep::kRead;
  const std::uint64_t notDone = plan.records - std::min(plan.records, done);
  host::WriteDiagnostic(std::string(reading ? file.path : file.tmpPath) + ": " + Grouped(notDone) + " of " +
                        Plural(plan.records, "record", "records") +
                        (reading ? " were not converted (" : " were not written (") +
                        HostText(host::Outcome{disk.code, disk.hostError}) + "): the conversion of " +
                        file.path + " ends here, and it is left as it was");
  tmpFile.Abandon();
  oldFile.Close();
  Met(upgrade, FileStep::kCloseOld, file);
  tmpFile.RemoveUnfinished();
  ShowLine(upgrade.screens.doneColour, upgrade.screens.done);
}

// The file sequence, the same for every file of every program.
void ConvertFile(const Upgrade& upgrade, const FilePlan& plan) {
  const UpgradeFile& file = *plan.file;
  const auto oldSize = static_cast<std::uint32_t>(file.oldSize);
  const auto newSize = static_cast<std::uint32_t>(file.newSize);
  const std::span<std::uint8_t> oldRecord(file.oldRecord, file.oldSize);
  const std::span<const std::uint8_t> newRecord(file.newRecord, file.newSize);
  stepFailed = false;
  SetWorkContext(file.path, &recordIndex);
  tmpFile.Bind(file.tmpPath);
  oldFile.Bind(file.path);

  EnterStep(Step::kOpenOld, file.path);
  oldFile.Open(oldSize);
  Met(upgrade, FileStep::kOpenOld, file);
  // The file must be the one the look planned for.
  if (oldFile.IsOpen() && !oldFile.IsAsLooked(plan.look.identity, plan.look.size)) {
    LeaveChanged(upgrade, plan);
    return;
  }
  EnterStep(Step::kMakeTemporary, file.path);
  tmpFile.Create(newSize);
  Met(upgrade, FileStep::kCreateTmp, file);
  tmpFile.Close();
  Met(upgrade, FileStep::kCloseNewTmp, file);
  tmpFile.Open(newSize);
  Met(upgrade, FileStep::kOpenTmp, file);
  tmpFile.Seek(0);
  Met(upgrade, FileStep::kSeekTmp, file);

  // Only the records the look planned for are converted.
  EnterStep(Step::kCopy, file.path);
  const std::int32_t count = static_cast<std::int32_t>(
      std::min<std::int64_t>(CountRecords(upgrade, file), static_cast<std::int64_t>(plan.records)));
  FileProgress progress(count);  // on a terminal, for a file that takes long
  for (recordIndex = 1; recordIndex <= count; ++recordIndex) {
    oldFile.ReadBytes(oldRecord);
    if (Met(upgrade, FileStep::kRead, file) && host::IsDiskFailure(lastAlerted.code, lastAlerted.hostError)) {
      EndAtDiskFailure(upgrade, plan, static_cast<std::uint64_t>(recordIndex) - 1, FileStep::kRead);
      return;
    }
    file.convert();
    tmpFile.WriteBytes(newRecord);
    if (MetFailedWrites(upgrade, file)) {
      EndAtDiskFailure(upgrade, plan, tmpFile.FailedRecord() - 1, FileStep::kWrite);
      return;
    }
    StopIfAsked();
    progress.At(recordIndex);
  }
  // The records still buffered are written now: a failure is a failed write.
  tmpFile.Flush();
  if (MetFailedWrites(upgrade, file)) {
    EndAtDiskFailure(upgrade, plan, tmpFile.FailedRecord() - 1, FileStep::kWrite);
    return;
  }
  // Nothing may have written to the old file while it was converted.
  if (oldFile.IsOpen() && !oldFile.IsAsLooked(plan.look.identity, plan.look.size)) {
    LeaveChanged(upgrade, plan);
    return;
  }

  EnterStep(Step::kCloseFiles, file.path);
  oldFile.Close();
  Met(upgrade, FileStep::kCloseOld, file);
  tmpFile.Close();
  Met(upgrade, FileStep::kCloseTmp, file);

  // Only a file whose every step succeeded takes the old file's place.
  if (!stepFailed) {
    EnterStep(Step::kErase, file.path);
    oldFile.Erase();
    Met(upgrade, FileStep::kErase, file);
    EnterStep(Step::kPutInPlace, file.path);
    tmpFile.Rename(file.path);
    const bool renamed = !Met(upgrade, FileStep::kRename, file);
    if (renamed) MarkConverted(plan);
  }
  // A temporary file that did not take its old file's place holds no room
  // while the run goes on.
  if (stepFailed) tmpFile.RemoveUnfinished();
  ShowLine(upgrade.screens.doneColour, upgrade.screens.done);
}

// A file missing under its name whose temporary file was shown whole: it
// takes the name. False where it does not, and it stays missing.
bool PutInPlace(const FilePlan& plan) {
  const UpgradeFile& file = *plan.file;
  EnterStep(Step::kLeftover, file.path);
  bool inPlace = false;
  const host::Outcome outcome =
      host::PutLeftoverInPlace(file.tmpPath, file.path, host::KeptPath(file.path), &inPlace);
  if (!inPlace) {
    host::WriteDiagnostic(DescribeFailure(IoFailure{outcome.code, outcome.hostError,
                                                    std::string(file.tmpPath) + ": rename to " + file.path}) +
                          "; " + file.path + " stays missing");
    return false;
  }
  if (!outcome.ok()) {
    // The rename went through; a step after it (the directory's sync, the
    // kept file's removal) did not: the file stands under its name, but the
    // run cannot call it done.
    host::WriteDiagnostic(std::string(file.path) + " was missing and is now in place under its name, from " +
                          file.tmpPath + ", but the step after the rename failed (" + HostText(outcome) +
                          ")" + kRenameNotSureToLast);
    warned = true;
    return true;
  }
  host::WriteDiagnostic(std::string(file.path) + " was missing, and " + file.tmpPath +
                        " held it whole in the " + file.releases->to +
                        " layout, as an interrupted run left it: put in its place");
  return true;
}

// One file as its plan says.
void HandleFile(const Upgrade& upgrade, const FilePlan& plan) {
  const UpgradeFile& file = *plan.file;
  const UpgradeScreens& screens = upgrade.screens;
  switch (plan.action) {
    case FileAction::kPutInPlace:
      if (PutInPlace(plan)) {
        MarkConverted(plan);
        ShowLine(screens.leftColour, plan.line);
        return;
      }
      [[fallthrough]];
    case FileAction::kSkip:
      ShowLine(screens.skipColour, JoinText(file.path, " not found. Skipped."));
      warned = warned || file.decides;
      return;
    case FileAction::kLeave:
      EnterStep(Step::kLeftover, file.path);
      if (plan.leftoverIsSecondName && host::EraseFile(file.tmpPath).ok()) {
        host::WriteDiagnostic(std::string(file.tmpPath) + " was a second name of " + file.path +
                              ", left by an earlier run: removed");
      }
      if (plan.keptIsStale && host::EraseFile(host::KeptPath(file.path)).ok()) {
        host::WriteDiagnostic(host::KeptPath(file.path) + ", the old file kept aside by an interrupted run " +
                              "beside its converted file, is removed");
      }
      [[fallthrough]];
    case FileAction::kUndecided:
      if (!plan.errorLine.empty()) host::WriteDiagnostic(plan.errorLine);
      ShowLine(plan.action == FileAction::kUndecided ? screens.undecidedColour : screens.leftColour,
               plan.line);
      warned = warned || plan.action == FileAction::kUndecided;
      return;
    case FileAction::kConvert:
      if (!plan.errorLine.empty()) host::WriteDiagnostic(plan.errorLine);
      Show(screens.progressColour, JoinText(JoinText(JoinText("Converting ", file.path), " to "),
                                            JoinText(upgrade.releases.to, " format...")));
      ConvertFile(upgrade, plan);
      return;
  }
}

}  // namespace

void RunUpgrade(const Upgrade& upgrade) {
  const UpgradeScreens& screens = upgrade.screens;
  runPlan = nullptr;
  SetRunProgress(RunProgress);
  ClearScreen();
  BlankLine();
  WriteBanner(upgrade.releases);
  BlankLine();
  WriteFilesToConvert(upgrade);
  BlankLine();
  BlankLine();
  if (screens.backupWarning) {
    WriteLineColor(color::kLightRed, "You should backup these files before proceeding.");
    WriteLineColor(color::kGreen, "");
  }

  if (!AskYesNo("Go ahead with Conversion", 'N', screens.echo)) {
    BlankLine();
    ShowLine(screens.abortedColour, "Aborted.");
    if (QuestionUnanswered()) {
      host::WriteDiagnostic(
          "no answer: standard input ended before the question was answered; nothing was touched. Use --yes "
          "to convert without asking (in scripts).");
      EndProgram(kNoAnswerStatus);
    }
    EndProgram(0);
  }
  NoteWhenNoGameDirectory(upgrade.outsideData);
  const UpgradePlan plan = SurveyUpgrade(upgrade);
  EndWhereThePlanStops(plan);
  MakeTheBackup(plan);
  runPlan = &plan;
  convertedByRun.assign(plan.files.size(), false);
  struct ForgetPlan {
    ~ForgetPlan() { runPlan = nullptr; }
  } forgetPlan;  // an in-process test leaves the run by an exception

  ClearScreen();
  BlankLine();
  ShowWhereTheBackupIs(screens.progressColour);
  warned = fileChanged = false;
  for (const FilePlan& file : plan.files) {
    HandleFile(upgrade, file);
    if (fileChanged) break;  // the game is running: nothing more is touched
  }

  if (warned) {
    WriteWarningLines();
  } else {
    if (screens.afterWholeUpgrade != nullptr) {
      EnterStep(Step::kStaleFiles);
      screens.afterWholeUpgrade();
    }
    BlankLine();
    BlankLine();
    WriteClosingStars();
    screens.successLines();
    BlankLine();
    BlankLine();
  }

  PressAKey();
  EndProgram(warned ? kWarningStatus : 0);
}
