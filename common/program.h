// What every program does before its driver runs.
#pragma once

struct ProgramInfo {
  const char* name;     // "convert16"
  const char* purpose;  // one line for --help
};

// The exit status of a copy that finds another conversion at work in the
// same game directory: it has touched nothing (75, "try again later").
inline constexpr int kGameDirectoryBusyStatus = 75;

// Answers --help and --version (and ends the program with status 0); every
// other argument is ignored. Then takes the game directory's lock (or ends
// with kGameDirectoryBusyStatus) and makes the console ready.
void StartProgram(int argc, char** argv, const ProgramInfo& info);
