// What the fuzz targets share: the ends of the program turned into an
// exception (testing/in_process_run.h), and a check that aborts with a
// message (libFuzzer then keeps the input that broke it).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "in_process_run.h"
#include "io_result.h"
#include "memory_console.h"

namespace fuzz {

using testing_support::ProgramEnded;

// The end of the program leaves the run by an exception, for the whole
// process. Each input brings its own testing_support::MemoryConsole for
// what the program shows.
inline void SetUpProgram() { SetEndProgramHook(testing_support::ThrowProgramEnded); }

#define FUZZ_CHECK(condition, ...)                            \
  do {                                                        \
    if (!(condition)) {                                       \
      std::fprintf(stderr, "check failed: %s: ", #condition); \
      std::fprintf(stderr, __VA_ARGS__);                      \
      std::fprintf(stderr, "\n");                             \
      std::abort();                                           \
    }                                                         \
  } while (false)

}  // namespace fuzz
