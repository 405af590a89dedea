// What both programs' --check shares: it looks at every file of the upgrade
// as the run does (upgrade_plan.h) and changes nothing (no temporary file,
// no erase, no question, no key pause), and prints the plan, one line per
// file and per finding. A finding is anything that would stop the upgrade
// or lose bytes; the status is 0 without any, 1 with one or more.
#pragma once

#include <span>
#include <string>

#include "upgrade_plan.h"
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

// Prints the plan of the upgrade and ends the program. `more` adds the
// program's own lines after those of its files (the stale files of
// convert16), or is nullptr.
[[noreturn]] void CheckUpgrade(const Upgrade& upgrade,
                               void (*more)(CheckReport&, const UpgradePlan&) = nullptr);

// When this does not look like a game directory (NoGameDirectoryHere), one
// line on standard error says so and where to run the program. The screen
// stays as it is.
void NoteWhenNoGameDirectory(std::span<const char* const> files);
