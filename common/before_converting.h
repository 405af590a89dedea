// What both programs do with a file of the upgrade before they convert it:
// a file missing under its name whose temporary file holds the whole file
// converted (what a run cut between the erase and the rename leaves, on a
// file system that cannot replace a name) is put in its place; a file
// already converted, also one that the game has changed since, is left as
// it is; a file whose layout cannot be told is left too. See new_layout.h.
#pragma once

#include <string>

#include "upgrade_check.h"

struct FileOutcome {
  enum class Kind {
    kConvert,    // convert it
    kMissing,    // not there: skipped
    kLeft,       // in the new layout (put in its place, or left): counts as converted
    kUndecided,  // left as it is, because its layout cannot be told: the upgrade is not whole
  };
  Kind kind = Kind::kConvert;
  std::string line;  // for kLeft and kUndecided, the line the screen shows
};

// Looks at the file and does what that needs; the lines for standard error
// are written here, the screen's line is for the driver to show.
FileOutcome LookBeforeConverting(const UpgradeFile& file);

// Whether files that look converted and changed since, or whose layout
// cannot be told, are converted as old files all the same (--convert-anyway).
void SetConvertAnyway(bool convert);
bool ConvertAnyway();
