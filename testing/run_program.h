// Runs a built program as the operator would: in a directory, with its
// standard input from a pipe (or a pseudo-terminal, see pty_session.h).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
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
  std::string output;  // standard output: the screen
  std::string errors;  // standard error: the lines beside the screen
};

RunResult RunProgram(const RunOptions& options);

// A program left running with its standard input open, for tests that act
// while it waits (a signal at the question, for instance).
class PipedProcess {
 public:
  explicit PipedProcess(const RunOptions& options);
  ~PipedProcess();  // kills the program if it still runs
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // Reads the output until the text has appeared; false at the deadline.
  bool WaitFor(std::string_view text, int timeoutMs = 5000);
  // Writes bytes to the program's standard input.
  void Type(std::string_view keys);
  void Signal(int signalNumber);
  // Reads the output to its end (at most 10 s) and waits for the exit.
  RunResult Finish();

 private:
  bool ReadSome();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  RunResult result_;
};

}  // namespace testing_support
