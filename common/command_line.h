// The command line both programs take. Without options a program runs as
// it always has; anything it does not know is refused before any file is
// touched.
//
//   -c, --check            read every file and report what the upgrade will
//                          meet; change nothing
//   -y, --yes              answer the question with yes, no key pause
//   -C DIR, --directory=DIR
//                          run in that game directory
//   -u ACCOUNT, --user=ACCOUNT
//                          run with root's rights: do the file work as ACCOUNT
//   --convert-anyway       convert files that look converted and changed since,
//                          or whose layout cannot be told, as older files
//   --backup=DIR           copy every file the run changes or erases into DIR
//                          first
//   --help, --version
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  bool check = false;
  bool yes = false;
  bool convertAnyway = false;
  std::string directory;  // empty: the current directory
  std::string account;    // empty: the game's directories decide
  std::string backup;     // empty: no backup
  std::string refusal;    // for kRefuse: what was wrong, in a few words
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
