// What every program does before its driver runs.
#pragma once

struct ProgramInfo {
  const char* name;     // "convert16"
  const char* purpose;  // one line for --help
};

// Answers --help and --version (and ends the program with status 0); every
// other argument is ignored. Then makes the console ready.
void StartProgram(int argc, char** argv, const ProgramInfo& info);
