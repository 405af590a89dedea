// What the fuzz targets share: the ends of the program turned into an
// exception, and a check that aborts with a message (libFuzzer then keeps
// the input that broke it).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "io_result.h"
#include "program_end.h"
#include "memory_console.h"

namespace fuzz {

struct ProgramEnded {
  int exitCode;
};

[[noreturn]] inline void ThrowProgramEnded(int exitCode) { throw ProgramEnded{exitCode}; }

// The end of the program leaves the run by an exception. Each input brings
// its own testing_support::MemoryConsole for what the program shows.
inline void SetUpProgram() { SetEndProgramHook(ThrowProgramEnded); }

#define FUZZ_CHECK(condition, ...)                                              \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "check failed: %s: ", #condition);                   \
      std::fprintf(stderr, __VA_ARGS__);                                        \
      std::fprintf(stderr, "\n");                                               \
      std::abort();                                                             \
    }                                                                           \
  } while (false)

}  // namespace fuzz
