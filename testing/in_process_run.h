// A driver run in-process: while a test holds an InProcessEnd, the end of
// the program (an exit status, a run-time error) leaves the run by throwing
// ProgramEnded instead of ending the process, and RunToTheEnd gives the
// exit status the driver ended with. Free of GoogleTest, so that the fuzz
// targets use it too.
#pragma once

#include <stdexcept>

#include "program_end.h"

namespace testing_support {

struct ProgramEnded {
  int exitCode;
};

[[noreturn]] inline void ThrowProgramEnded(int exitCode) { throw ProgramEnded{exitCode}; }

// The end of the program throws while this lives; the real end comes back
// after.
class InProcessEnd {
 public:
  InProcessEnd() { SetEndProgramHook(ThrowProgramEnded); }
  ~InProcessEnd() { SetEndProgramHook(nullptr); }
  InProcessEnd(const InProcessEnd&) = delete;
  InProcessEnd& operator=(const InProcessEnd&) = delete;
};

// Runs a driver, which always ends the program; the exit status. Needs an
// InProcessEnd in place.
inline int RunToTheEnd(void (*driver)()) {
  try {
    driver();
  } catch (const ProgramEnded& end) {
    return end.exitCode;
  }
  throw std::logic_error("the driver returned without ending the program");
}

}  // namespace testing_support
