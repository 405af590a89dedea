// One look at every file of an upgrade, after the answer and before the
// first change, and the plan it gives: what stands at each name, its
// identity and size, its layout with the evidence, the records to convert,
// the leftover temporary file beside it, and every finding. --check prints
// the plan; the run acts on it, so what the check says is what the run does.
//
// A finding that stops the upgrade ends the run before the first change,
// with every file as it was, in the way the conversion would have met it:
// where the conversion would have ended with a run-time error report (a
// value out of range, a file that cannot be opened where that ends the
// program), with that same report; where it would have alerted and gone
// on, with a line and the closing warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "new_layout.h"
#include "upgrade_table.h"

// How a finding ends the run, when it stops it.
enum class Stop {
  kNone,     // the upgrade goes on (the check names it all the same)
  kInUse,    // another process has the file open: kFileInUseStatus
  kNoRoom,   // too little room on the disk: the warning's status
  kReport,   // the run-time error report of `code`, as the conversion would end
  kWarning,  // a line and the closing warning, as the conversion would alert and go on
};

struct Finding {
  std::string check;  // the check's line
  std::string run;    // the run's line on standard error, where it stops the run
  Stop stop = Stop::kNone;
  int code = 0;  // the report's code, for kReport
  // The conversion of `file` meets it itself at a step that changes nothing
  // (an open, a create that is refused), and ends there or alerts.
  const UpgradeFile* metBy = nullptr;
};

// What the run does with a file.
enum class FileAction {
  kConvert,     // its records are converted
  kSkip,        // not there: "not found. Skipped."
  kLeave,       // in the new layout already (or changed since): left, counts as converted
  kPutInPlace,  // missing, and its temporary file proved to hold it whole: put in its place
  kUndecided,   // its layout cannot be told: left, and the run warns
};

struct FilePlan {
  const UpgradeFile* file = nullptr;
  FileAction action = FileAction::kSkip;
  host::RecordFileLook look;  // what stands at its name
  FileLayout layout = FileLayout::kOld;
  std::uint64_t records = 0;  // whole old records, converted by the run
  std::uint64_t rest = 0;     // bytes behind the whole records of its layout
  std::string line;           // the screen's line for a file left or put in place
  std::string errorLine;      // and the line on standard error that goes with it
  // The temporary file an earlier run left beside it.
  host::StandingEntry leftover;
  std::uint64_t leftoverFreed = 0;  // the room its removal gives back before the conversion
  // A leftover that is a second name of the file itself, which the run removes.
  bool leftoverIsSecondName = false;
  // The old file kept aside beside its converted file, which the run removes.
  bool keptIsStale = false;
  std::vector<std::string> notes;  // for the check: what was found, that stands in no way
  std::vector<Finding> findings;
};

struct UpgradePlan {
  const Upgrade* upgrade = nullptr;
  std::vector<FilePlan> files;
  std::vector<std::string> notes;     // of the directory: its room, a lease the host cannot look at
  std::vector<std::string> warnings;  // for the run's standard error, where it goes on
  std::vector<Finding> findings;      // of the directory and the files the upgrade also changes
  std::uint64_t roomNeeded = 0;       // for the temporary files at the most
  std::uint64_t roomFreed = 0;        // by the leftovers removed first
  std::uint64_t roomFree = 0;
};

// Looks at every file of the upgrade once and makes the plan. Changes nothing.
UpgradePlan SurveyUpgrade(const Upgrade& upgrade);

// The findings of the plan that stop the run, files first in their order,
// then the directory's.
std::vector<const Finding*> StoppingFindings(const UpgradePlan& plan);

// Ends the run before the first change when a finding stops it: a line on
// standard error for each, then the end of the first. Returns when none
// does, and also when the one that does is met by the conversion of its
// file at a step that changes nothing, no file before it having changed
// (and, where the conversion alerts and goes on, no file after it
// changing either): the run then ends there as it always did, its line on
// standard error said first.
void EndWhereThePlanStops(const UpgradePlan& plan);

// Whether the run changes anything for the file: converts it, puts it in
// place, or removes a leftover beside it.
bool ChangesSomething(const FilePlan& file);

// The exit status of a run that found a file it would change open in
// another process (the game still running): nothing was touched.
inline constexpr int kFileInUseStatus = 76;

// Whether files that look converted and changed since, or whose layout
// cannot be told, are converted as old files all the same (--convert-anyway).
void SetConvertAnyway(bool convert);
bool ConvertAnyway();

// "12,345".
std::string Grouped(std::uint64_t value);
// "1 record", "12,345 records".
std::string Plural(std::uint64_t count, const char* one, const char* many);
