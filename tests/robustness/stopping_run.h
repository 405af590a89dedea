// A run of a test-only build, answered with --yes, that stops itself at
// each call of its fault plan ("stop"): at every stop `atStop` is given the
// screen so far and the stopped process, and makes its change (a file
// changed, a signal sent) once, when it returns true; then the run goes on.
// Standard output and error go to files, written as the program writes them.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "run_program.h"

namespace robustness {

struct StoppedRun {
  testing_support::RunResult result;
  int stops = 0;
  bool changed = false;
};

using AtStop = std::function<bool(const std::string& screen, pid_t child)>;

StoppedRun RunStopping(const std::string& program, const std::string& directory, const std::string& plan,
                       const AtStop& atStop);

}  // namespace robustness
