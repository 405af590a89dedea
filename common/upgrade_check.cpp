#include "upgrade_check.h"

#include <algorithm>
#include <vector>

#include "console.h"
#include "console_kit.h"
#include "host/host_error_text.h"
#include "host/host_files.h"
#include "io_result.h"
#include "program_end.h"

namespace {

void Show(const std::string& line) {
  ConsoleWriteLine(line);
  CheckIo();
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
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

FileSurvey CheckFile(CheckReport& report, const CheckedFile& file, bool deciding) {
  FileSurvey survey;
  const std::string path = file.path;
  survey.found = FileExists(file.path);
  if (!survey.found) {
    if (deciding) {
      report.Finding(path + ": missing; the upgrade would end with the warning.");
    } else {
      report.Note(path + ": missing; it will be skipped.");
    }
    return survey;
  }
  std::uint64_t size = 0;
  if (const host::Outcome sized = host::SizeAt(file.path, size); !sized.ok()) {
    report.Finding(path + ": its size cannot be had: " + host::HostErrorText(sized.hostError) + ".");
    return survey;
  }
  survey.oldBytes = size;
  if (HoldsOnlyNewRecords(file.path, file.newSize, file.isNew)) {
    survey.alreadyConverted = true;
    report.Note(path + ": found, already in the " + file.newRelease + " layout (" +
                Plural(size / file.newSize, "record", "records") + "); it will be left as it is.");
    return survey;
  }
  survey.records = size / file.oldSize;
  survey.rest = size % file.oldSize;
  survey.newBytes = survey.records * file.newSize;
  report.Note(path + ": found, " + Plural(survey.records, "record", "records") + " of the " +
              file.oldRelease + " layout" + (survey.rest == 0 ? "." : ", and bytes behind them."));
  if (survey.rest != 0) {
    report.Finding(path + ": the last " + Plural(survey.rest, "byte makes", "bytes make") +
                   " no whole record of " + std::to_string(file.oldSize) +
                   " bytes; the conversion would leave them out.");
  }
  // Opened for reading and writing as the conversion opens it, and closed
  // again untouched.
  host::FileHandle handle;
  const host::Outcome opened = host::OpenFile(file.path, host::OpenMode::kReadWrite, handle);
  if (opened.ok()) {
    host::CloseFile(handle);
  } else if (opened.code == dos_code::kAccessDenied) {
    report.Finding(path + ": read-only; it cannot be converted.");
  } else {
    report.Finding(path + ": cannot be opened for the conversion: " +
                   (opened.hostError != 0 ? host::HostErrorText(opened.hostError) : "error") + ".");
  }
  return survey;
}

void ForEachOldRecord(CheckReport& report, const CheckedFile& file,
                      const std::function<void(std::int64_t, const std::uint8_t*)>& visit) {
  host::FileHandle handle;
  const std::string path = file.path;
  const host::Outcome opened = host::OpenFile(file.path, host::OpenMode::kReadOnly, handle);
  if (!opened.ok()) {
    report.Finding(path + ": cannot be read: " + host::HostErrorText(opened.hostError) + ".");
    return;
  }
  const std::size_t perRead = std::max<std::size_t>(1, 256 * 1024 / file.oldSize);
  std::vector<std::uint8_t> buffer(perRead * file.oldSize);
  std::int64_t number = 0;
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    const host::Outcome read = host::ReadAt(handle, at, buffer.data(), buffer.size(), got);
    if (!read.ok()) {
      report.Finding(path + ": record " + std::to_string(number + 1) +
                     " cannot be read: " + host::HostErrorText(read.hostError) + ".");
      break;
    }
    for (std::size_t k = 0; k + file.oldSize <= got; k += file.oldSize) visit(++number, buffer.data() + k);
    if (got < buffer.size()) break;
    at += got;
  }
  host::CloseFile(handle);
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
  if (!survey.found || survey.alreadyConverted) return;
  const std::int64_t before = growth_;
  most_ = std::max<std::uint64_t>(most_, static_cast<std::uint64_t>(std::max<std::int64_t>(
                                             0, before + static_cast<std::int64_t>(survey.newBytes))));
  growth_ += static_cast<std::int64_t>(survey.newBytes) - static_cast<std::int64_t>(survey.oldBytes);
}
