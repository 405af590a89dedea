// What each program upgrades, stated once: the releases it goes from and to,
// its files in the order it converts them with their layouts and record
// conversions, how it meets a failed file operation, and the pieces of its
// screens. The driver (upgrade_run.h), the check, the banner and --help and
// --version all take them from here; a program is its table, its record
// layouts and a main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console_kit.h"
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

// How many values of an old record the new release does not allow (0 when
// every value fits), with the texts of the first `named` of them appended
// to `texts` ("field byte2, the byte at offset 63, holds 12, ..."): a file
// of many faults is counted without naming them all.
using ValueFaults = std::size_t (*)(const std::uint8_t* oldRecord, std::size_t named,
                                    std::vector<std::string>& texts);

// One file of the upgrade: its paths, the names its File-Alert lines give,
// its two layouts with their buffers and conversion, and what decides about it.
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
  // The program's one old and one new record buffer of the layout, and the
  // conversion of the record in the old one into the new one.
  std::uint8_t* oldRecord;
  const std::uint8_t* newRecord;
  void (*convert)();
  // Values the new release does not allow; nullptr where the layout narrows none.
  ValueFaults valueFaults = nullptr;
  // The most records the new release allows; 0 for no limit. A file with
  // more is not converted: the conversion ends with a range error.
  std::uint64_t mostRecords = 0;
  // A failed record count ends the program, also where the other steps
  // alert and go on.
  bool countFailureEnds = false;
  // Its absence makes the closing message warn: the upgrade is not whole.
  bool decides = false;

  Layouts layouts() const { return Layouts{oldSize, newSize, isNew, isOld}; }
};

// The steps of a file's conversion, in their order.
enum class FileStep {
  kOpenOld,
  kCreateTmp,
  kCloseNewTmp,
  kOpenTmp,
  kSeekTmp,
  kCount,
  kRead,
  kWrite,
  kCloseOld,
  kCloseTmp,
  kErase,
  kRename,
};

// The colour in force, for the texts a program writes without one.
inline constexpr int kColourInForce = -1;

// The pieces of a program's screens that differ.
struct UpgradeScreens {
  bool backupWarning;   // "You should backup these files before proceeding."
  AnswerEcho echo;      // how the answer to the question is shown
  int abortedColour;    // of "Aborted."
  int progressColour;   // of "Converting ... format..."
  int skipColour;       // of "... not found. Skipped."
  int leftColour;       // of a file left as it is
  int undecidedColour;  // of a file left because its layout cannot be told
  const char* done;     // " DONE" or " DONE." behind the progress text
  int doneColour;
  void (*afterWholeUpgrade)();  // what follows a whole upgrade (the stale files' erase), or nullptr
  void (*successLines)();       // the closing message of a whole upgrade, after the stars
};

// A program's upgrade.
struct Upgrade {
  const char* program;  // "convert17"
  const char* what;     // what its files are, for --help: "mail file", "files"
  // What a whole upgrade does besides, for --help: a sentence, or nullptr.
  const char* alsoDoes = nullptr;
  Releases releases;
  std::span<const UpgradeFile> files;
  // How a failed file operation is met: nullptr ends the program at the
  // first with the run-time error report; else the File-Alert line of the
  // step is written and the sequence goes on.
  void (*alert)(FileStep step, const UpgradeFile& file) = nullptr;
  UpgradeScreens screens{};
  // The files outside DATA that the program may change, for the look at
  // whether this is a game directory.
  std::span<const char* const> outsideData{};
  // The other files a whole upgrade changes (the stale files it erases) that
  // must not be open in another process.
  std::vector<std::string> (*alsoChanged)() = nullptr;
  // The files a whole upgrade erases besides its own (the stale files) that
  // are there, for the backup that keeps them.
  std::vector<std::string> (*alsoErased)() = nullptr;
};

// The items joined as a sentence joins them: "A", "A and B", "A, B and C".
std::string ListedInASentence(const std::vector<std::string>& items);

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
