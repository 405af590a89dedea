/*
 * Starts a program as a child with pipes on its standard streams, then gathers what it prints and
 * how it ended. RunProgram does this in one call, with one poll loop that feeds the input and
 * reads both outputs. PipedProcess spreads the same steps over several calls, and Finish is the
 * last of them, since it closes the input and reaps the child. In both, a descriptor of -1 means
 * closed.
 */
#include "run_program.h"

#include "exec_arguments.h"
#include "program_launcher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {
pid_t SpawnProgram(const RunOptions& options, int inFd, int outFd, int errFd) {
  std::vector<std::string> argumentTexts = LaunchCommand(options.program, options.arguments);
  const std::vector<char*> argv = ExecArray(argumentTexts);
  // No colour or locale settings of the test's own.
  std::vector<std::string> environmentTexts =
      ChildEnvironment({"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG", "LC_ALL", "LC_CTYPE"},
                       {"LC_ALL=C"}, options.environment);
  const std::vector<char*> envp = ExecArray(environmentTexts);

  // The arrays are built before the fork, so that the child need not allocate; after a fork in a
  // process with threads, only async-signal-safe calls are allowed.
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (options.closeInput) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    } else {
      dup2(inFd, STDIN_FILENO);
    }
    // Copies made by dup2 lose close-on-exec, so descriptors 0 to 2 survive execve while the pipe
    // ends they came from close.
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // _exit skips the exit handlers and the buffered output inherited from the test. The caller
    // sees a failed chdir as exit code 126 and a failed execve as 127.
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

RunResult Collect(pid_t child, RunResult result) {
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// Reads what is there from one of the program's output pipes into `text`;
// closes it at its end.
void ReadInto(int& fd, std::string& text) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(fd);
    // poll skips negative descriptors, so -1 takes this pipe out of the later rounds.
    fd = -1;
  }
}

RunResult RunProgram(const RunOptions& options) {
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = SpawnProgram(options, inPipe[0], outPipe[1], errPipe[1]);
  close(inPipe[0]);
  // An output ends only when every write end is closed, the test's own copies included; with these
  // open the loop below would run to its deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  // Writing to a program that has ended must fail with -1, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  // Feed the input and collect both outputs at the same time.
  std::string pending = options.input;
  int inFd = inPipe[1];
  if (pending.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = outPipe[0];
  int errFd = errPipe[0];
  RunResult result;
  const time_t deadline = time(nullptr) + options.timeoutSeconds;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    // Wakes at least every 200 ms, so that a silent program still meets the deadline.
    const int ready = poll(fds, 3, 200);
    if (time(nullptr) > deadline) {
      // Collect then reports a program that was still running with signal SIGKILL and exitCode -1,
      // beside the output read so far.
      kill(child, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    if (outFd >= 0 && fds[0].revents != 0) ReadInto(outFd, result.output);
    if (errFd >= 0 && fds[1].revents != 0) ReadInto(errFd, result.errors);
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(inFd, pending.data(), pending.size());
      if (put > 0) pending.erase(0, static_cast<std::size_t>(put));
      if (put < 0 || pending.empty()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  for (const int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  return Collect(child, std::move(result));
}

PipedProcess::PipedProcess(const RunOptions& options) {
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  signal(SIGPIPE, SIG_IGN);
  pid_ = SpawnProgram(options, inPipe[0], outPipe[1], errPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  input_ = inPipe[1];
  output_ = outPipe[0];
  errors_ = errPipe[0];
}

PipedProcess::~PipedProcess() {
  // Finish sets pid_ to -1 when it takes the child over; a kill after the reaping could hit
  // another process that was given the same number.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {input_, output_, errors_}) {
    if (fd >= 0) close(fd);
  }
}

bool PipedProcess::ReadSome() {
  pollfd ready[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
  if (poll(ready, 2, 100) <= 0) return false;
  if (output_ >= 0 && ready[0].revents != 0) ReadInto(output_, result_.output);
  if (errors_ >= 0 && ready[1].revents != 0) ReadInto(errors_, result_.errors);
  return true;
}

bool PipedProcess::WaitFor(std::string_view text, int timeoutMs) {
  // Rounded up to whole seconds, as time() counts no finer: 5001 ms gives 6.
  const time_t deadline = time(nullptr) + (timeoutMs + 999) / 1000;
  while (output_ >= 0 && result_.output.find(text) == std::string::npos && time(nullptr) <= deadline) {
    ReadSome();
  }
  return result_.output.find(text) != std::string::npos;
}

void PipedProcess::Type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t put = write(input_, keys.data(), keys.size());
    if (put <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void PipedProcess::Signal(int signalNumber) { kill(pid_, signalNumber); }

// The input stays open until the reading is over, so the test must have brought the program to its
// end before; one that still holds an output open at the deadline is killed.
RunResult PipedProcess::Finish() {
  const time_t deadline = time(nullptr) + 10;
  while ((output_ >= 0 || errors_ >= 0) && time(nullptr) <= deadline) ReadSome();
  if (output_ >= 0 || errors_ >= 0) kill(pid_, SIGKILL);
  if (input_ >= 0) close(input_);
  input_ = -1;
  const pid_t child = pid_;
  pid_ = -1;
  return Collect(child, result_);
}

}  // namespace testing_support
