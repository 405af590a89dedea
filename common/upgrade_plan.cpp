#include "upgrade_plan.h"

#include <algorithm>

#include "backup.h"
#include "console_kit.h"
#include "file_survey.h"
#include "host/diagnostics.h"
#include "host/host_files.h"
#include "run_step.h"
#include "host/system.h"
#include "io_result.h"
#include "plan_findings.h"
#include "program_end.h"
#include "warning_lines.h"

namespace {

// What the host cannot tell of the file (`named` as its path, or "it").
std::string CannotTellLine(const std::string& named, int hostError) {
  return "whether another process has " + named + " open cannot be told here (" +
         host::HostErrorText(hostError) + "); make sure that the game is stopped";
}

// The files the upgrade changes must not be open in another process.
void LookForOtherUsers(UpgradePlan& plan, const std::vector<std::string>& paths) {
  bool toldUnknown = false;
  for (const std::string& path : paths) {
    const host::UseOfFile use = host::LookForOtherUsers(path);
    if (use.use == host::FileUse::kInUse) {
      plan.findings.push_back(InUse(path));
    } else if (use.use == host::FileUse::kUnknown && !toldUnknown) {
      plan.notes.push_back(path + ": " + CannotTellLine("it", use.hostError) + ".");
      plan.warnings.push_back("warning: " + CannotTellLine(path, use.hostError));
      toldUnknown = true;
    }
  }
}

// The room the temporary files need at the most, the files converted in
// their order: each temporary file is made while its old file still
// exists, and each conversion leaves the disk fuller by the difference. A
// leftover temporary file that the conversion removes before it makes its
// own gives its room back at that moment.
void LookAtTheRoom(UpgradePlan& plan, const char* directory) {
  std::int64_t growth = 0;
  std::uint64_t needed = 0, freed = 0, mostBeyondFreed = 0;
  const UpgradeFile* firstConverted = nullptr;
  for (const FilePlan& file : plan.files) {
    // A file beyond the new release's limit is never converted: it ends the run.
    const bool beyondLimit = file.file->mostRecords != 0 && file.records > file.file->mostRecords;
    if (file.action != FileAction::kConvert || beyondLimit) continue;
    if (firstConverted == nullptr) firstConverted = file.file;
    freed += file.leftoverFreed;
    const std::uint64_t newBytes = file.records * file.file->newSize;
    const std::int64_t peak = growth + static_cast<std::int64_t>(newBytes);
    needed = std::max<std::uint64_t>(needed, static_cast<std::uint64_t>(std::max<std::int64_t>(0, peak)));
    const std::int64_t beyondFreed = peak - static_cast<std::int64_t>(freed);
    mostBeyondFreed = std::max<std::uint64_t>(
        mostBeyondFreed, static_cast<std::uint64_t>(std::max<std::int64_t>(0, beyondFreed)));
    growth += static_cast<std::int64_t>(newBytes) - static_cast<std::int64_t>(file.look.size);
  }
  const std::string name = directory;
  if (const int error = host::DirectoryOpenError(directory); error != 0) {
    // It is there: its files are not missing, they cannot be reached.
    const std::string why = host::HostErrorText(error);
    plan.findings.push_back(Finding{
        name + ": the directory is there but cannot be opened (" + why + "); no file can be converted.",
        name + " is there but cannot be opened (" + why +
            "): give the account that does the work the right to enter it, "
            "then run the program again. No file was touched.",
        Stop::kWarning});
    return;
  }
  if (!host::DirectoryFound(directory)) {
    // No file of the upgrade can be there: the upgrade cannot go through.
    // The files' own lines say how the run ends.
    plan.findings.push_back(Finding{name + ": there is no " + name + " directory here.", "", Stop::kNone});
    // The run then ends with the closing warning, which tells to put the
    // backup back; where this is no game directory at all, it touched nothing.
    if (NoGameDirectoryHere(plan.upgrade->outsideData)) {
      plan.warnings.push_back(
          "no file was touched, so the backup need not be replaced: run the program "
          "again where " +
          name + " is");
    }
    return;
  }
  if (firstConverted != nullptr && !host::DirectoryWritable(directory)) {
    Finding finding = WouldFail(*plan.upgrade, *firstConverted, FileStep::kCreateTmp, dos_code::kAccessDenied,
                                name + ": the directory cannot be written by this account",
                                "give the account that does the work the right to write it");
    finding.check = name + ": the directory cannot be written; no file can be converted.";
    plan.findings.push_back(finding);
    return;
  }
  const host::FreeRoom room = host::FreeSpace(directory);
  if (!room.outcome.ok() || !room.told) {
    // The upgrade goes on without knowing whether its temporary files fit;
    // a disk that fills ends a file's conversion with its old file kept.
    const std::string line =
        name + ": the free space cannot be told (" +
        (room.outcome.ok() ? "the file system reports no size" : HostText(room.outcome)) +
        "); the temporary files need " + Plural(needed, "byte", "bytes") +
        " at the most: make sure that there is room";
    plan.notes.push_back(line + ".");
    if (needed > 0) plan.warnings.push_back("warning: " + line);
    return;
  }
  const std::uint64_t free = room.bytes;
  const std::string freedText =
      freed == 0 ? "" : ", and " + Grouped(freed) + " more once the leftover temporary files are removed";
  // A backup on this disk is made first and takes its room as well.
  const std::uint64_t backup = BackupRoomOnTheDiskOf(plan, directory);
  const std::string backupText = backup == 0 ? "" : ", after the backup's " + Plural(backup, "byte", "bytes");
  const std::string line = name + ": " + Plural(free, "byte", "bytes") + " free" + freedText +
                           "; the temporary files need " + Plural(needed, "byte", "bytes") + " at the most" +
                           backupText;
  if (free >= mostBeyondFreed + backup) {
    plan.notes.push_back(line + ".");
    return;
  }
  plan.findings.push_back(Finding{line + ": not enough.",
                                  name + ": the upgrade needs " + Plural(needed, "byte", "bytes") +
                                      " free for its temporary files at the most" + backupText + ", and " +
                                      Plural(free, "byte is", "bytes are") + " free" + freedText +
                                      ". No file was touched; make room and run it again.",
                                  Stop::kNoRoom});
}

}  // namespace

bool NoGameDirectoryHere(std::span<const char* const> files) {
  if (host::DirectoryFound("DATA") || host::DirectoryOpenError("DATA") != 0) return false;
  for (const char* file : files) {
    if (host::LookAtEntry(file).kind != host::StandingEntry::Kind::kNone) return false;
  }
  return true;
}

UpgradePlan SurveyUpgrade(const Upgrade& upgrade) {
  UpgradePlan plan;
  plan.upgrade = &upgrade;
  std::vector<std::string> changed;  // the files the upgrade changes
  for (const UpgradeFile& file : upgrade.files) {
    plan.files.push_back(SurveyFile(upgrade, file));
    const FilePlan& made = plan.files.back();
    const bool stopped = std::any_of(made.findings.begin(), made.findings.end(),
                                     [](const Finding& finding) { return finding.stop == Stop::kInUse; });
    if (made.action == FileAction::kConvert && !stopped) changed.emplace_back(file.path);
  }
  // The files a whole upgrade also changes, where it can be whole: every
  // file that decides the closing message is there.
  plan.canBeWhole = std::none_of(plan.files.begin(), plan.files.end(), [](const FilePlan& file) {
    return file.file->decides && file.look.kind == host::RecordFileLook::Kind::kMissing;
  });
  if (upgrade.alsoChanged != nullptr && plan.canBeWhole) {
    for (const std::string& path : upgrade.alsoChanged()) changed.push_back(path);
  }
  EnterStep(Step::kInUse);
  LookForOtherUsers(plan, changed);
  EnterStep(Step::kRoom);
  LookAtTheRoom(plan, "DATA");
  LookAtTheBackup(plan);
  return plan;
}

namespace {

// The findings of the plan that stop the run, in the order they are met:
// too little room and a file in use first (nothing else matters while the
// game runs), then what each file's conversion would meet, in the order of
// the upgrade, then the directory's.
std::vector<const Finding*> StoppingFindings(const UpgradePlan& plan) {
  std::vector<const Finding*> stops;
  const auto take = [&](const std::vector<Finding>& findings, bool (*which)(Stop)) {
    for (const Finding& finding : findings) {
      if (which(finding.stop)) stops.push_back(&finding);
    }
  };
  const auto noRoom = [](Stop stop) { return stop == Stop::kNoRoom; };
  const auto inUse = [](Stop stop) { return stop == Stop::kInUse; };
  const auto conversion = [](Stop stop) { return stop == Stop::kReport || stop == Stop::kWarning; };
  take(plan.findings, noRoom);
  for (const FilePlan& file : plan.files) take(file.findings, inUse);
  take(plan.findings, inUse);
  for (const FilePlan& file : plan.files) take(file.findings, conversion);
  take(plan.findings, conversion);
  return stops;
}

// Whether the run changes anything for the file: converts it, puts it in
// place, or removes a leftover beside it.
bool ChangesSomething(const FilePlan& file) {
  return file.action == FileAction::kConvert || file.action == FileAction::kPutInPlace ||
         (file.action == FileAction::kLeave && (file.leftoverIsSecondName || file.keptIsStale));
}

// Whether the conversion of its file meets the one finding that stops the
// run before anything has changed, and nothing changes after it.
bool MetByTheConversion(const UpgradePlan& plan, const std::vector<const Finding*>& stops) {
  const Finding& first = *stops.front();
  if (stops.size() != 1 || first.metBy == nullptr) return false;
  bool before = true;
  for (const FilePlan& file : plan.files) {
    if (file.file == first.metBy) {
      if (first.stop == Stop::kReport) return true;  // the program ends there
      before = false;
      continue;
    }
    if (ChangesSomething(file) && (before || first.stop == Stop::kWarning)) return false;
  }
  return !before;
}

}  // namespace

void EndWhereThePlanStops(const UpgradePlan& plan) {
  for (const std::string& warning : plan.warnings) host::WriteDiagnostic(warning);
  const std::vector<const Finding*> stops = StoppingFindings(plan);
  if (stops.empty()) return;
  if (MetByTheConversion(plan, stops)) {
    host::WriteDiagnostic(stops.front()->run);
    return;
  }
  for (std::size_t k = 1; k < stops.size(); ++k) host::WriteDiagnostic(stops[k]->run);
  const Finding& first = *stops.front();
  switch (first.stop) {
    case Stop::kReport:
      RunError(first.code, first.run);
    case Stop::kInUse:
      host::WriteDiagnostic(first.run);
      EndProgram(kFileInUseStatus);
    case Stop::kNoRoom:
      host::WriteDiagnostic(first.run);
      EndProgram(kWarningStatus);
    case Stop::kWarning:
      host::WriteDiagnostic(first.run);
      WriteWarningLines();
      PressAKey();
      EndProgram(kWarningStatus);
    case Stop::kNone:
      break;
  }
}
