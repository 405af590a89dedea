// The host's small services, one routine each: the current directory (and
// the link the operator reached it through), today's date, the host's own text for an error number, and
// whether standard error shows on the screen's terminal, where the manual page is read.
#pragma once

#include <string>

namespace host {

// Makes `path` (a host path, as the operator typed it) the current
// directory, which the fixed paths of the game are relative to; 0, or the
// host's error number.
int ChangeDirectory(const std::string& path);

// The current directory as a host path, for messages; empty when the host
// cannot tell.
std::string CurrentDirectory();

// The directory the operator named, where it reaches the current directory
// through a link: `named` is the shell's working directory ($PWD), joined
// with `entered` (the directory given with -C, empty without) when that is
// relative, or `entered` itself when it is absolute ("." and empty
// components dropped); `real` is the current directory's own path. Both
// empty where `named`, read as the shell reads it, is that very path, or
// where no name of this directory is known (see the source).
struct NamedDirectory {
  std::string named;
  std::string real;
};

NamedDirectory ReachedThroughLink(const std::string& entered);

// The date service: today's date from the host clock, in local time.
struct DosDate {
  int year;   // 1980 on
  int month;  // 1 to 12
  int day;    // 1 to 31
};

DosDate HostToday();

// The host's own text for one of its error numbers, for lines that tell the
// operator what went wrong ("Operation not permitted").
std::string HostErrorText(int hostError);

// True when standard error shows on the same terminal as standard output.
bool DiagnosticsShareTheScreen();

// Where the program's manual page is read on this host, for --help:
// "man convert17", or on Windows the text page beside the program
// (convert17.txt), which comes with the programs.
std::string ManualPageOf(const std::string& program);

}  // namespace host
