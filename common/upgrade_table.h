// What each program upgrades, stated once: the releases it goes from and to,
// and its files in the order it converts them. The program's driver, its
// check, its banner and its --help and --version all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "new_layout.h"

// The releases an upgrade goes from (one or two) and the one it goes to.
struct Releases {
  const char* from[2];  // the second is nullptr for one release
  const char* to;
};

// The releases it goes from, `between` each two ("0.14/0.15", "0.14 or 0.15").
std::string FromText(const Releases& releases, const char* between);
// "0.14 or 0.15 to 0.16".
std::string ReleasesText(const Releases& releases);

// One file of the upgrade: its paths, the names its File-Alert lines give,
// its two layouts, and what decides about it.
struct UpgradeFile {
  const char* path;          // "DATA\\USERS.DAT"
  const char* tmpPath;       // its temporary file, "DATA\\USERS.TMP"
  const char* alertName;     // the names of the old and the temporary file in
  const char* tmpAlertName;  // its File-Alert lines ("FILEX" for the player files)
  std::size_t oldSize;       // record sizes
  std::size_t newSize;
  FixedValuesTest isNew;     // a record of the new layout, with the conversion's values
  RecordTest isOld;          // a record with the shape of the old layout
  const Releases* releases;  // of its program
  // The most records the new release allows; 0 for no limit. A file with
  // more is not converted: the conversion ends with a range error.
  std::uint64_t mostRecords = 0;
  // Its absence makes the closing message warn: the upgrade is not whole.
  bool decides = false;

  Layouts layouts() const { return Layouts{oldSize, newSize, isNew, isOld}; }
};

// A program's upgrade.
struct Upgrade {
  const char* program;  // "convert17"
  const char* what;     // what its files are, for --help: "mail file", "files"
  Releases releases;
  std::span<const UpgradeFile> files;
};

// "Converts the Quelmyr files DATA\\USERS.DAT, DATA\\NPCS.DAT and
// DATA\\KING.DAT from release 0.16 to 0.17.", for --help.
std::string PurposeText(const Upgrade& upgrade);

// The banner both programs show first: the rule, the program's releases in
// their colours, the rule again.
void WriteBanner(const Releases& releases);

// "This program will Convert the following files :" and each file of the
// upgrade on its line.
void WriteFilesToConvert(const Upgrade& upgrade);

// The line of stars that opens the closing message of a complete run.
void WriteClosingStars();
