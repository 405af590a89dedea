#include "upgrade_check.h"

#include <algorithm>

#include "console.h"
#include "console_kit.h"
#include "host/diagnostics.h"
#include "host/host_files.h"
#include "io_result.h"
#include "program_end.h"
#include "record_scan.h"
#include "warning_lines.h"

namespace {

void Show(const std::string& line) {
  ConsoleWriteLine(line);
  CheckIo();
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
}

// "DATA\\USERS.DAT: open failed: access denied", with the host's own text
// where there is one.
std::string Failed(const host::Outcome& outcome, const std::string& where) {
  return DescribeFailure(IoFailure{outcome.code, outcome.hostError, where});
}

}  // namespace

std::string Grouped(std::uint64_t value) {
  return GroupDigits(IntToText(static_cast<std::int64_t>(value)));
}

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

FileSurvey SurveyFile(const CheckedFile& file) {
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

FileSurvey CheckFile(CheckReport& report, const CheckedFile& file, bool deciding) {
  // Found as the conversion's probe finds it.
  FileSurvey survey;
  if (FileExists(file.path)) survey = SurveyFile(file);
  const std::string path = file.path;
  if (!survey.found) {
    std::uint64_t leftSize = 0;
    if (HoldsOnlyNewRecords(file.tmpPath, file.newSize, file.isNew) &&
        host::SizeAt(file.tmpPath, leftSize).ok()) {
      report.Note(path + ": missing, but " + file.tmpPath + " holds it whole in the " + file.newRelease +
                  " layout (" + Plural(leftSize / file.newSize, "record", "records") +
                  "), as an interrupted run left it; the run will put it in its place.");
    } else if (deciding) {
      report.Finding(path + ": missing; the upgrade would end with the warning.");
    } else {
      report.Note(path + ": missing; it will be skipped.");
    }
    return survey;
  }
  if (!survey.sized.ok()) {
    report.Finding(Failed(survey.sized, path + ": size") + ".");
    return survey;
  }
  const std::string newRecords = Plural(survey.oldBytes / file.newSize, "record", "records");
  switch (survey.layout) {
    case FileLayout::kOld:
      break;
    case FileLayout::kConverted:
      report.Note(path + ": found, already in the " + file.newRelease + " layout (" + newRecords +
                  "); it will be left as it is.");
      return survey;
    case FileLayout::kChangedSince:
      report.Note(path + ": found, in the " + file.newRelease + " layout and changed since (" + newRecords +
                  "); it will be left as it is (--convert-anyway converts it as an older file).");
      return survey;
    case FileLayout::kUncertain:
      report.Finding(path + ": its size fits both layouts, and its records do not tell which one it "
                     "holds; it will be left as it is (--convert-anyway converts it as an older file).");
      return survey;
  }
  report.Note(path + ": found, " + Plural(survey.records, "record", "records") + " of the " +
              file.oldRelease + " layout" + (survey.rest == 0 ? "." : ", and bytes behind them."));
  if (survey.rest != 0) {
    report.Finding(path + ": the last " + Plural(survey.rest, "byte makes", "bytes make") +
                   " no whole record of " + std::to_string(file.oldSize) +
                   " bytes; the conversion would leave them out.");
  }
  const host::Outcome opened = OpenAsTheConversionDoes(file.path);
  if (opened.code == dos_code::kAccessDenied) {
    report.Finding(path + ": read-only; it cannot be converted.");
  } else if (!opened.ok()) {
    report.Finding(Failed(opened, path + ": open") + ".");
  }
  return survey;
}

void EnsureRoom(std::span<const CheckedFile> files, const char* directory) {
  SpaceNeeded space;
  for (const CheckedFile& file : files) space.Add(SurveyFile(file));
  std::uint64_t freeBytes = 0;
  if (space.most() == 0 || !host::FreeSpace(directory, freeBytes).ok() || freeBytes >= space.most()) {
    return;
  }
  host::WriteDiagnostic(std::string(directory) + ": the upgrade needs " + Plural(space.most(), "byte", "bytes") +
                        " free for its temporary files at the most, and " + Plural(freeBytes, "byte is", "bytes are") +
                        " free. No file was touched; make room and run it again.");
  EndProgram(kWarningStatus);
}

host::Outcome OpenAsTheConversionDoes(const std::string& dosPath) {
  host::FileHandle handle;
  const host::Outcome opened = host::OpenFile(dosPath, host::OpenMode::kReadWrite, handle);
  if (opened.ok()) host::CloseFile(handle);  // nothing written: nothing changes
  return opened;
}

void ForEachOldRecord(CheckReport& report, const CheckedFile& file,
                      const std::function<void(std::int64_t, const std::uint8_t*)>& visit) {
  const RecordScan scan = ScanRecords(file.path, file.oldSize, [&](std::int64_t number, const std::uint8_t* record) {
    visit(number, record);
    return true;
  });
  if (!scan.outcome.ok()) {
    const std::string path = file.path;
    report.Finding(Failed(scan.outcome, path + ": read of record " + std::to_string(scan.records + 1)) + ".");
  }
}

void CheckDirectory(CheckReport& report, const char* directory, std::uint64_t needed) {
  const std::string name = directory;
  if (!host::DirectoryWritable(directory)) {
    report.Finding(name + ": the directory cannot be written; no file can be converted.");
    return;
  }
  std::uint64_t freeBytes = 0;
  if (!host::FreeSpace(directory, freeBytes).ok()) {
    report.Note(name + ": the free space cannot be had.");
    return;
  }
  const std::string line = name + ": " + Plural(freeBytes, "byte", "bytes") +
                           " free; the temporary files need " + Plural(needed, "byte", "bytes") +
                           " at the most";
  if (freeBytes < needed) {
    report.Finding(line + ": not enough.");
  } else {
    report.Note(line + ".");
  }
}

void SpaceNeeded::Add(const FileSurvey& survey) {
  if (!survey.found || survey.alreadyConverted || survey.beyondLimit) return;
  const std::int64_t peak = growth_ + static_cast<std::int64_t>(survey.newBytes);
  most_ = std::max<std::uint64_t>(most_, static_cast<std::uint64_t>(std::max<std::int64_t>(0, peak)));
  growth_ += static_cast<std::int64_t>(survey.newBytes) - static_cast<std::int64_t>(survey.oldBytes);
}
