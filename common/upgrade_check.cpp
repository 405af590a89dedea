#include "upgrade_check.h"

#include <algorithm>

#include "console.h"
#include "console_kit.h"
#include "host/diagnostics.h"
#include "host/host_files.h"
#include "host/system.h"
#include "io_result.h"
#include "program_end.h"
#include "record_scan.h"
#include "warning_lines.h"

namespace {

// The report is plain text in the terminal's own colours.
void Show(const std::string& line) {
  ConsoleWritePlainLine(line);
  CheckIo();
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
}

// ", and 4,096 more once the leftover temporary files are removed", or "".
std::string LeftoverRoomText(const SpaceNeeded& space) {
  if (space.freed() == 0) return "";
  return ", and " + Grouped(space.freed()) + " more once the leftover temporary files are removed";
}

// "DATA\\USERS.DAT: open failed: access denied", with the host's own text
// where there is one.
std::string FailureLine(const host::Outcome& outcome, const std::string& where) {
  return DescribeFailure(IoFailure{outcome.code, outcome.hostError, where});
}

}  // namespace

std::string Grouped(std::uint64_t value) { return GroupDigits(IntToText(static_cast<std::int64_t>(value))); }

void CheckReport::Note(const std::string& line) { Show(line); }

void CheckReport::Finding(const std::string& line) {
  ++findings_;
  Show(line);
}

void CheckReport::Finish() {
  if (findings_ == 0) {
    Show("The upgrade would go through and carry every byte.");
  } else {
    Show("The upgrade would not go through as it is: " + Plural(findings_, "finding", "findings") +
         " above.");
  }
  EndProgram(findings_ == 0 ? 0 : 1);
}

FileSurvey SurveyFile(const UpgradeFile& file) {
  FileSurvey survey;
  std::uint64_t size = 0;
  survey.sized = host::SizeAt(file.path, size);
  survey.found = survey.sized.code != dos_code::kFileNotFound && survey.sized.code != dos_code::kPathNotFound;
  if (!survey.sized.ok()) return survey;
  survey.oldBytes = size;
  survey.layout = JudgeLayout(file.path, file.layouts());
  if (survey.layout != FileLayout::kOld) {
    survey.alreadyConverted = true;
    return survey;
  }
  survey.records = size / file.oldSize;
  survey.rest = size % file.oldSize;
  survey.newBytes = survey.records * file.newSize;
  survey.beyondLimit = file.mostRecords != 0 && survey.records > file.mostRecords;
  return survey;
}

FileSurvey CheckFile(CheckReport& report, const UpgradeFile& file) {
  // Found as the conversion's probe finds it.
  FileSurvey survey;
  if (FileExists(file.path)) survey = SurveyFile(file);
  const std::string path = file.path;
  if (!survey.found) {
    std::uint64_t leftSize = 0;
    if (HoldsOnlyNewRecords(file.tmpPath, file.newSize, file.isNew) &&
        host::SizeAt(file.tmpPath, leftSize).ok()) {
      report.Note(path + ": missing, but " + file.tmpPath + " holds it whole in the " + file.releases->to +
                  " layout (" + Plural(leftSize / file.newSize, "record", "records") +
                  "), as an interrupted run left it; the run will put it in its place.");
    } else if (file.decides) {
      report.Finding(path + ": missing; the upgrade would end with the warning.");
    } else {
      report.Note(path + ": missing; it will be skipped.");
    }
    return survey;
  }
  if (!survey.sized.ok()) {
    report.Finding(FailureLine(survey.sized, path + ": size") + ".");
    return survey;
  }
  const std::string newRecords = Plural(survey.oldBytes / file.newSize, "record", "records");
  switch (survey.layout) {
    case FileLayout::kOld:
      break;
    case FileLayout::kConverted:
      report.Note(path + ": found, already in the " + file.releases->to + " layout (" + newRecords +
                  "); it will be left as it is.");
      return survey;
    case FileLayout::kChangedSince:
      report.Note(path + ": found, in the " + file.releases->to + " layout and changed since (" + newRecords +
                  "); it will be left as it is (--convert-anyway converts it as an older file).");
      return survey;
    case FileLayout::kUncertain:
      report.Finding(path +
                     ": its size fits both layouts, and its records do not tell which one it "
                     "holds; it will be left as it is (--convert-anyway converts it as an older file).");
      return survey;
  }
  report.Note(path + ": found, " + Plural(survey.records, "record", "records") + " of the " +
              FromText(*file.releases, "/") + " layout" +
              (survey.rest == 0 ? "." : ", and bytes behind them."));
  if (survey.rest != 0) {
    report.Finding(path + ": the last " + Plural(survey.rest, "byte makes", "bytes make") +
                   " no whole record of " + std::to_string(file.oldSize) +
                   " bytes; the conversion would leave them out.");
  }
  const host::Outcome opened = OpenAsTheConversionDoes(file.path);
  if (opened.code == dos_code::kAccessDenied) {
    report.Finding(path + ": read-only; it cannot be converted.");
  } else if (!opened.ok()) {
    report.Finding(FailureLine(opened, path + ": open") + ".");
  }
  return survey;
}

void EnsureRoom(std::span<const UpgradeFile> files, const char* directory) {
  SpaceNeeded space;
  for (const UpgradeFile& file : files) {
    const FileSurvey survey = SurveyFile(file);
    space.Add(survey, LeftoverRoom(file, survey));
  }
  std::uint64_t freeBytes = 0;
  if (space.most() == 0 || !host::FreeSpace(directory, freeBytes).ok() || space.FitsIn(freeBytes)) {
    return;
  }
  host::WriteDiagnostic(
      std::string(directory) + ": the upgrade needs " + Plural(space.most(), "byte", "bytes") +
      " free for its temporary files at the most, and " + Plural(freeBytes, "byte is", "bytes are") +
      " free" + LeftoverRoomText(space) + ". No file was touched; make room and run it again.");
  EndProgram(kWarningStatus);
}

host::Outcome OpenAsTheConversionDoes(const std::string& dosPath) {
  host::FileHandle handle;
  const host::Outcome opened = host::OpenFile(dosPath, host::OpenMode::kReadWrite, handle);
  if (opened.ok()) host::CloseFile(handle);  // nothing written: nothing changes
  return opened;
}

void ForEachOldRecord(CheckReport& report, const UpgradeFile& file,
                      const std::function<void(std::int64_t, const std::uint8_t*)>& visit) {
  const RecordScan scan =
      ScanRecords(file.path, file.oldSize, [&](std::int64_t number, const std::uint8_t* record) {
        visit(number, record);
        return true;
      });
  if (!scan.outcome.ok()) {
    const std::string path = file.path;
    report.Finding(FailureLine(scan.outcome, path + ": read of record " + std::to_string(scan.records + 1)) +
                   ".");
  }
}

void CheckDirectory(CheckReport& report, const char* directory, const SpaceNeeded& space) {
  const std::string name = directory;
  if (!host::DirectoryFound(directory)) {
    report.Note(name + ": there is no " + name + " directory here.");
    return;
  }
  if (!host::DirectoryWritable(directory)) {
    report.Finding(name + ": the directory cannot be written; no file can be converted.");
    return;
  }
  std::uint64_t freeBytes = 0;
  if (!host::FreeSpace(directory, freeBytes).ok()) {
    report.Note(name + ": the free space cannot be had.");
    return;
  }
  const std::string line = name + ": " + Plural(freeBytes, "byte", "bytes") + " free" +
                           LeftoverRoomText(space) + "; the temporary files need " +
                           Plural(space.most(), "byte", "bytes") + " at the most";
  if (!space.FitsIn(freeBytes)) {
    report.Finding(line + ": not enough.");
  } else {
    report.Note(line + ".");
  }
}

void SpaceNeeded::Add(const FileSurvey& survey, std::uint64_t freedFirst) {
  if (!survey.found || survey.alreadyConverted || survey.beyondLimit) return;
  freed_ += freedFirst;
  const std::int64_t peak = growth_ + static_cast<std::int64_t>(survey.newBytes);
  most_ = std::max<std::uint64_t>(most_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, peak)));
  const std::int64_t beyondFreed = peak - static_cast<std::int64_t>(freed_);
  mostBeyondFreed_ = std::max<std::uint64_t>(
      mostBeyondFreed_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, beyondFreed)));
  growth_ += static_cast<std::int64_t>(survey.newBytes) - static_cast<std::int64_t>(survey.oldBytes);
}

bool WillConvert(const FileSurvey& survey) {
  return survey.found && survey.sized.ok() && !survey.alreadyConverted;
}

std::uint64_t LeftoverRoom(const UpgradeFile& file, const FileSurvey& survey) {
  if (file.tmpPath == nullptr || !WillConvert(survey) || survey.beyondLimit) return 0;
  const host::StandingEntry leftover = host::LookAtEntry(file.tmpPath);
  if (leftover.kind != host::StandingEntry::Kind::kFile || !host::EraseAllowed(file.tmpPath).ok()) return 0;
  return leftover.freed;
}

std::uint64_t CheckLeftover(CheckReport& report, const UpgradeFile& file, const FileSurvey& survey) {
  if (file.tmpPath == nullptr) return 0;
  const host::StandingEntry leftover = host::LookAtEntry(file.tmpPath);
  using Kind = host::StandingEntry::Kind;
  if (leftover.kind == Kind::kNone) return 0;
  const char* what = leftover.kind == Kind::kFile           ? "a file"
                     : leftover.kind == Kind::kReadOnlyFile ? "a read-only file"
                     : leftover.kind == Kind::kDirectory    ? "a directory"
                     : leftover.kind == Kind::kLink         ? "a link"
                                                            : "something that is no file";
  std::string line = std::string(file.tmpPath) + ": " + what + " left by an earlier run";
  if (leftover.kind == Kind::kFile || leftover.kind == Kind::kReadOnlyFile) {
    line += ", " + Plural(leftover.size, "byte", "bytes");
  }
  if (!leftover.owner.empty()) line += ", owned by " + leftover.owner;
  if (!WillConvert(survey)) {
    // Beside a missing old file, a whole converted file is put in its place.
    const bool putInPlace = !survey.found && leftover.kind == Kind::kFile &&
                            HoldsOnlyNewRecords(file.tmpPath, file.newSize, file.isNew);
    report.Note(line + (putInPlace ? "; the upgrade puts it in place of " + std::string(file.path) + "."
                                   : "; the upgrade leaves it as it is."));
    return 0;
  }
  if (leftover.kind != Kind::kFile) {
    report.Finding(line + "; the upgrade cannot make its temporary file there: remove it by hand.");
    return 0;
  }
  if (!host::EraseAllowed(file.tmpPath).ok()) {
    report.Finding(line + "; its directory does not let the upgrade remove it: remove it by hand.");
    return 0;
  }
  report.Note(line + "; the upgrade removes it and makes its own.");
  return LeftoverRoom(file, survey);
}

namespace {

std::string InUseLine(const std::string& path) {
  return path + " is open in another process (is the game still running?)";
}

// What the host cannot tell of the file (`named` as its path, or "it").
std::string CannotTellLine(const std::string& named, int hostError) {
  return "whether another process has " + named + " open cannot be told here (" +
         host::HostErrorText(hostError) + "); make sure that the game is stopped";
}

}  // namespace

void EnsureNotInUse(const std::vector<std::string>& dosPaths) {
  bool toldUnknown = false;
  for (const std::string& path : dosPaths) {
    const host::UseOfFile use = host::LookForOtherUsers(path);
    if (use.use == host::FileUse::kInUse) {
      host::WriteDiagnostic(InUseLine(path) +
                            ". Stop the game first, then run the program again. No file was touched.");
      EndProgram(kFileInUseStatus);
    }
    if (use.use == host::FileUse::kUnknown && !toldUnknown) {
      host::WriteDiagnostic("warning: " + CannotTellLine(path, use.hostError));
      toldUnknown = true;
    }
  }
}

void CheckNotInUse(CheckReport& report, const std::vector<std::string>& dosPaths) {
  bool toldUnknown = false;
  for (const std::string& path : dosPaths) {
    const host::UseOfFile use = host::LookForOtherUsers(path);
    if (use.use == host::FileUse::kInUse) {
      report.Finding(InUseLine(path) + "; stop the game before the upgrade.");
    } else if (use.use == host::FileUse::kUnknown && !toldUnknown) {
      report.Note(path + ": " + CannotTellLine("it", use.hostError) + ".");
      toldUnknown = true;
    }
  }
}

void NoteWhenNoGameDirectory(std::span<const char* const> files) {
  if (host::DirectoryFound("DATA")) return;
  for (const char* file : files) {
    if (host::LookAtEntry(file).kind != host::StandingEntry::Kind::kNone) return;
  }
  const std::string here = host::CurrentDirectory();
  host::WriteDiagnostic("there is no DATA directory in " +
                        (here.empty() ? std::string("this directory") : here) +
                        ": this does not look like a Quelmyr game directory. Run the program in the "
                        "directory that holds DATA (or name that one with -C DIR).");
}
