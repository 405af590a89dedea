// What both programs' --check shares: it reads every file of the upgrade and
// changes nothing (no temporary file, no erase, no question, no key pause),
// and reports, one line per file and per finding, what the upgrade would
// meet. A finding is anything that would stop the upgrade or lose bytes;
// the status is 0 without any, 1 with one or more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "new_layout.h"
#include "upgrade_table.h"

class CheckReport {
 public:
  // A line of what was found.
  void Note(const std::string& line);
  // A line of what stands in the way of an upgrade that carries every byte.
  void Finding(const std::string& line);
  // The closing line; ends the program with status 0 or 1.
  [[noreturn]] void Finish();

 private:
  int findings_ = 0;
};

// What the check found of one file.
struct FileSurvey {
  bool found = false;  // as the conversion's probe finds it
  FileLayout layout = FileLayout::kOld;
  bool alreadyConverted = false;  // left as it is by the upgrade (its layout is not the old one)
  std::uint64_t records = 0;      // whole records of the old layout
  bool beyondLimit = false;       // more records than the new release allows
  std::uint64_t rest = 0;         // bytes behind them that make no whole record
  std::uint64_t newBytes = 0;     // the size of its converted file
  std::uint64_t oldBytes = 0;
  host::Outcome sized;  // how taking its size went
};

// What the upgrade will meet in the file, without a word and without
// opening it unless its size fits the new layout: found when its size can
// be had.
FileSurvey SurveyFile(const UpgradeFile& file);

// Looks at the file and reports it: found or missing (a finding when it
// decides, its absence making the upgrade end with the warning), its layout
// and records, bytes that make no whole record, and a read-only file.
FileSurvey CheckFile(CheckReport& report, const UpgradeFile& file);

// Opens the file for reading and writing, as the conversion does, and closes
// it again untouched: code 5 for a read-only file.
host::Outcome OpenAsTheConversionDoes(const std::string& dosPath);

// Calls `visit` with each whole record of the old file, numbered from 1; a
// file that cannot be read is a finding.
void ForEachOldRecord(CheckReport& report, const UpgradeFile& file,
                      const std::function<void(std::int64_t, const std::uint8_t*)>& visit);

class SpaceNeeded;

// Whether the directory of the files is there and can be written, and
// whether its disk has room for the temporary files.
void CheckDirectory(CheckReport& report, const char* directory, const SpaceNeeded& space);

// Before the first file is changed: when the disk of `directory` has less
// room than the upgrade of `files` needs at its peak, one line on standard
// error says how much is needed and free, and the program ends with the
// warning's status, every file as it was.
void EnsureRoom(std::span<const UpgradeFile> files, const char* directory);

// The room the temporary files need at the most, the files converted in
// this order: each temporary file is made while its old file still exists,
// and each conversion leaves the disk fuller by the difference. A leftover
// temporary file that the conversion removes before it makes its own
// (`freedFirst`, LeftoverRoom) gives its room back at that moment.
class SpaceNeeded {
 public:
  void Add(const FileSurvey& survey, std::uint64_t freedFirst = 0);
  // The room the temporary files need at the most.
  std::uint64_t most() const { return most_; }
  // The room that the leftover temporary files give back.
  std::uint64_t freed() const { return freed_; }
  // Whether `freeBytes` are enough, each leftover's room given back as its
  // file's conversion begins.
  bool FitsIn(std::uint64_t freeBytes) const { return freeBytes >= mostBeyondFreed_; }

 private:
  std::int64_t growth_ = 0;
  std::uint64_t most_ = 0;
  std::uint64_t freed_ = 0;
  std::uint64_t mostBeyondFreed_ = 0;
};

// "12,345" for the lines of the check.
std::string Grouped(std::uint64_t value);

// Whether the upgrade converts the file: found, and not in the new layout.
bool WillConvert(const FileSurvey& survey);

// The room a temporary file that an earlier run left gives back when the
// conversion of its file removes it before making its own: its blocks,
// where the file will be converted and the leftover is a file that the
// directory lets this account remove.
std::uint64_t LeftoverRoom(const UpgradeFile& file, const FileSurvey& survey);

// Names a temporary file that an earlier run left beside the file, with its
// size and owner, and what the upgrade will do with it: a finding when the
// upgrade cannot replace it (read-only, a directory, a link, a directory
// that does not let this account remove it). Nothing when there is none.
// The bytes it gives back, as LeftoverRoom.
std::uint64_t CheckLeftover(CheckReport& report, const UpgradeFile& file, const FileSurvey& survey);

// The exit status of a run that found a file it would change open in
// another process (the game still running): nothing was touched.
inline constexpr int kFileInUseStatus = 76;

// Before the first file is changed: when another process holds one of the
// files open, one line on standard error names it and says to stop the game
// first, and the program ends with kFileInUseStatus, every file as it was.
// Where the host cannot tell, one line says so and the run goes on.
void EnsureNotInUse(const std::vector<std::string>& dosPaths);

// The same look for --check: a finding for each file in use, a note where
// the host cannot tell.
void CheckNotInUse(CheckReport& report, const std::vector<std::string>& dosPaths);

// When there is no DATA directory and none of `files` (the program's files
// outside it) is there either, one line on standard error says that this
// does not look like a game directory and where to run the program. The
// screen stays as it is.
void NoteWhenNoGameDirectory(std::span<const char* const> files);
