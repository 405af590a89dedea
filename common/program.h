// What every program does before its driver runs.
#pragma once

#include "upgrade_table.h"

// The exit status of a copy that finds another conversion at work in the
// same game directory: it has touched nothing (75, "try again later").
inline constexpr int kGameDirectoryBusyStatus = 75;

// The exit status of a command line that is refused: nothing was touched.
inline constexpr int kUsageStatus = 2;

// What the run is to do, from the command line.
struct ProgramOptions {
  bool check = false;  // report what the upgrade would meet; change nothing
};

// Reads the command line: answers --help and --version (status 0, or 101
// when they cannot be written), refuses anything unknown on standard error
// with kUsageStatus, enters the directory of -C, and makes --yes answer the
// question. Then takes the game directory's lock (or ends with
// kGameDirectoryBusyStatus) and makes the console ready.
ProgramOptions StartProgram(int argc, char** argv, const Upgrade& upgrade);
