/*
 * Runs a program on a pseudo-terminal and lets a test type to it, watch its output and follow its
 * end. The constructor opens the terminal and forks; afterwards everything the child shows is
 * gathered in output_ by ReadSome, which the waiting methods call in short slices. They read while
 * they wait because a child that fills the terminal's buffer would block and never get to its end.
 * Once a wait has collected the child, ended_ is set and exit_ keeps the result, and no method
 * signals or waits for that process again.
 */
#include "pty_session.h"

#include "exec_arguments.h"
#include "host/system.h"
#include "program_launcher.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as waiting without limit. Less than a whole
// millisecond counts as 0.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) {
  // May throw when the launcher is not found, so it comes before the terminal is opened and no
  // descriptor is left behind.
  std::vector<std::string> argumentTexts = LaunchCommand(options.program, options.arguments);
  const std::vector<char*> argv = ExecArray(argumentTexts);
  // No colour or locale settings and no screen size of the test's own.
  std::vector<std::string> environmentTexts = ChildEnvironment(
      {"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG", "LC_ALL", "LC_CTYPE", "COLUMNS", "LINES"},
      {"LC_ALL=C", "TERM=xterm"}, options.environment);
  const std::vector<char*> envp = ExecArray(environmentTexts);

  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.columns;
  // The terminal starts in its ordinary cooked mode: line input, echo,
  // signals from Ctrl-C, "\n" shown as "\r\n".
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty failed: ") + host::HostErrorText(errno));
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Read before the fork, so that the child cannot have changed the mode yet.
  tcgetattr(slave_, &initialMode_);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  child_ = fork();
  if (child_ < 0) {
    // The destructor does not run for a constructor that throws, so both ends are closed here.
    close(master_);
    close(slave_);
    throw std::runtime_error("fork failed");
  }
  if (child_ == 0) {
    // As forkpty does: a new session with the terminal as its controlling
    // terminal, and the terminal as standard input, output and error.
    close(master_);
    const int slave = dup(slave_);          // login_tty closes it; the original is close-on-exec
    if (login_tty(slave) != 0) _exit(125);  // NOLINT(concurrency-mt-unsafe): the child has one thread
    // A blocked signal mask and ignored signals outlast execve, so both are reset; otherwise the
    // test's own settings would decide how the program takes a signal.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGPIPE, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) std::signal(s, SIG_DFL);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    // Redirected after login_tty, so the terminal stays the controlling one, and after chdir, so a
    // relative path lies below options.directory. The child's exit codes tell the failed step: 124
    // a redirection, 125 the terminal, 126 the directory, 127 the exec.
    if (!options.outputFile.empty()) {
      const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(124);
      close(file);
    }
    if (!options.inputFile.empty()) {
      const int file = open(options.inputFile.c_str(), O_RDONLY);
      if (file < 0 || dup2(file, STDIN_FILENO) < 0) _exit(124);
      close(file);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  // SIGKILL ends a stopped child too, and the wait keeps it from staying behind as a zombie.
  if (child_ > 0 && !ended_) {
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

// One deadline covers all the bytes. A write may take only part of them, so the rest goes round
// again; false can mean that some were already sent.
bool PtySession::Send(std::string_view bytes, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!bytes.empty()) {
    pollfd ready{master_, POLLOUT, 0};
    const int got = poll(&ready, 1, MillisecondsLeft(deadline));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const ssize_t put = write(master_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Makes at most one read. A timeout with nothing to read still returns true; false means that the
// terminal can give no more.
bool PtySession::ReadSome(int timeoutMs) {
  pollfd ready{master_, POLLIN, 0};
  const int got = poll(&ready, 1, timeoutMs);
  if (got <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Searches the gathered output before looking at the clock, so text already there is found even
// with a timeout of 0. Passing the output's size from before a key as `from` skips earlier
// matches.
bool PtySession::WaitFor(std::string_view text, int timeoutMs, std::size_t from) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (output_.size() >= from && output_.find(text, from) != std::string::npos) return true;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    if (!ReadSome(left < 50 ? left : 50)) return false;
  }
}

// Each new output starts the quiet period again, and capMs bounds the whole for a program that
// keeps writing. The parent's own slave_ holds the terminal open, so silence, not an end of file,
// has to mark the end.
void PtySession::ReadUntilQuiet(int quietMs, int capMs) {
  const auto cap = Clock::now() + std::chrono::milliseconds(capMs);
  auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
  while (Clock::now() < quietUntil && Clock::now() < cap) {
    const std::size_t before = output_.size();
    if (!ReadSome(10)) return;
    if (output_.size() != before) quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
  }
}

// The process number may be reused once the child is collected, which is why ended_ guards each
// kill.
void PtySession::NoteEnd(int status) {
  ended_ = true;
  PtyExit end;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  exit_ = end;
}

// No value after a timeout means the child still runs. Once it has ended, a later call skips the
// wait and returns the kept result.
std::optional<PtyExit> PtySession::WaitForExit(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended_) {
    int status = 0;
    const pid_t got = waitpid(child_, &status, WNOHANG);
    if (got == child_) {
      NoteEnd(status);
      break;
    }
    if (got < 0 && errno != EINTR) break;
    if (MillisecondsLeft(deadline) == 0) return std::nullopt;
    ReadSome(20);
  }
  // What it wrote before its end is still on its way through the terminal.
  ReadUntilQuiet(100, 2000);
  return exit_;
}

// Asks through the parent's slave_, so the mode can still be read after the child has ended.
termios PtySession::TerminalMode() const {
  termios mode{};
  if (tcgetattr(slave_, &mode) != 0) throw std::runtime_error("tcgetattr failed");
  return mode;
}

void PtySession::Signal(int signalNumber) const {
  if (child_ > 0 && !ended_) kill(child_, signalNumber);
}

bool PtySession::WaitForStop(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended_) {
    int status = 0;
    // WUNTRACED also reports a stop, which does not collect the child: ended_ stays false and
    // Continue() can wake it. An end seen here instead is noted for WaitForExit.
    const pid_t got = waitpid(child_, &status, WNOHANG | WUNTRACED);
    if (got == child_ && WIFSTOPPED(status)) return true;
    if (got == child_) {
      NoteEnd(status);
      return false;
    }
    if (got < 0 && errno != EINTR) return false;
    if (MillisecondsLeft(deadline) == 0) return false;
    ReadSome(20);
  }
  return false;
}

void PtySession::Continue() const {
  if (child_ > 0 && !ended_) kill(child_, SIGCONT);
}

// Undoes the terminal's "\r\n", but drops lone carriage returns as well.
std::string WithoutCarriageReturns(std::string_view output) {
  std::string text;
  text.reserve(output.size());
  for (char c : output) {
    if (c != '\r') text.push_back(c);
  }
  return text;
}

}  // namespace testing_support
