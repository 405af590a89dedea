// Runs a built program under a pseudo-terminal, as an operator at a terminal
// would: the program's standard input, output and error are the terminal's
// slave side, and the test types bytes into it and reads what appears.
// Every wait has a deadline; nothing here waits forever.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace testing_support {

struct PtyOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory = ".";
  // Set on top of an environment without any colour or locale settings,
  // with LC_ALL=C and TERM=xterm.
  std::vector<std::pair<std::string, std::string>> environment;
  unsigned short rows = 25;
  unsigned short columns = 80;
  // When set, standard output (`outputFile`, made anew) or standard input
  // (`inputFile`) is that file instead of the terminal, as in
  // "convert16 > upgrade.log" typed at the terminal.
  std::string outputFile;
  std::string inputFile;
};

struct PtyExit {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;     // the signal that ended it, 0 when it exited
};

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when it cannot.
  explicit PtySession(const PtyOptions& options);
  // Kills the program if it still runs, and closes the terminal.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes at the terminal's keyboard. False when they could not all be
  // written within the deadline.
  bool Send(std::string_view bytes, int timeoutMs = 5000);

  // Reads until `text` has appeared in the output after byte `from`, or the
  // deadline passed. True when it appeared.
  bool WaitFor(std::string_view text, int timeoutMs = 20000, std::size_t from = 0);

  // Reads until no byte arrived for `quietMs`, at most for `capMs`. For
  // checks that something does not appear.
  void ReadUntilQuiet(int quietMs = 200, int capMs = 3000);

  // Waits for the program to end and collects the rest of its output. Empty
  // when it had not ended by the deadline (it is then left running; the
  // destructor kills it).
  std::optional<PtyExit> WaitForExit(int timeoutMs = 30000);

  // Everything the program wrote so far, as written (the terminal turns "\n"
  // into "\r\n").
  const std::string& Output() const { return output_; }

  // The terminal's current mode, as the program left it once it ended.
  termios TerminalMode() const;
  // The terminal's mode before the program started.
  const termios& InitialMode() const { return initialMode_; }

  // Sends a signal to the program.
  void Signal(int signalNumber) const;

  // Waits until the program has stopped itself (SIGSTOP), reading its output
  // meanwhile. False when it ended instead, or did not stop by the deadline.
  bool WaitForStop(int timeoutMs = 30000);
  // Lets a stopped program go on (SIGCONT).
  void Continue() const;

  pid_t pid() const { return child_; }

 private:
  // Keeps how the program ended, from waitpid's status.
  void NoteEnd(int status);
  // Reads what is there within `timeoutMs`; false at the end of the output.
  bool ReadSome(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;  // kept open, so that the output stays readable after the end
  pid_t child_ = -1;
  bool ended_ = false;
  std::optional<PtyExit> exit_;
  termios initialMode_{};
  std::string output_;
};

// The output with the terminal's "\r\n" turned back into "\n".
std::string WithoutCarriageReturns(std::string_view output);

}  // namespace testing_support
