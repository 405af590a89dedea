// The entries of an upgrade's plan: for each file, what the look before
// the first change found and what the run will do with it, and every
// finding with the way it ends the run (upgrade_plan.h makes the plan).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "new_layout.h"
#include "upgrade_table.h"

// The exit status of a run that found a file it would change open in
// another process (the game still running): nothing was touched.
inline constexpr int kFileInUseStatus = 76;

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
  bool canBeWhole = true;             // every file that decides the closing message is there
};
