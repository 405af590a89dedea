// Runs a built program as the operator would: in a directory, with its
// standard input from a pipe (or a pseudo-terminal, see pty_session.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory = ".";
  std::string input;        // all of standard input; then end of input
  bool closeInput = false;  // standard input is /dev/null instead
  // Set on top of an environment without any colour settings, with
  // LC_ALL=C; a value of nullptr-like "" unsets nothing, it sets "".
  std::vector<std::pair<std::string, std::string>> environment;
  int timeoutSeconds = 30;
};

struct RunResult {
  int exitCode = -1;   // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string output;  // standard output and standard error, as written
};

RunResult RunProgram(const RunOptions& options);

// The path of a program built beside the tests.
std::string Convert16Path();

}  // namespace testing_support
