#include "run_program.h"

#include "exec_arguments.h"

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
pid_t SpawnProgram(const RunOptions& options, int inFd, int outFd) {
  std::vector<std::string> argumentTexts = CommandLine(options.program, options.arguments);
  const std::vector<char*> argv = ExecArray(argumentTexts);
  // No colour or locale settings of the test's own.
  std::vector<std::string> environmentTexts = ChildEnvironment(
      {"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG", "LC_ALL", "LC_CTYPE"},
      {"LC_ALL=C"}, options.environment);
  const std::vector<char*> envp = ExecArray(environmentTexts);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (options.closeInput) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    } else {
      dup2(inFd, STDIN_FILENO);
    }
    dup2(outFd, STDOUT_FILENO);
    dup2(outFd, STDERR_FILENO);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    execve(options.program.c_str(), argv.data(), envp.data());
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

RunResult RunProgram(const RunOptions& options) {
  int inPipe[2];
  int outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = SpawnProgram(options, inPipe[0], outPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  signal(SIGPIPE, SIG_IGN);

  // Feed the input and collect the output at the same time.
  std::string pending = options.input;
  int inFd = inPipe[1];
  if (pending.empty()) {
    close(inFd);
    inFd = -1;
  }
  RunResult result;
  const time_t deadline = time(nullptr) + options.timeoutSeconds;
  bool outputOpen = true;
  while (outputOpen) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    const int ready = poll(fds, inFd >= 0 ? 2 : 1, 200);
    if (time(nullptr) > deadline) {
      kill(child, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      char buffer[4096];
      const ssize_t got = read(outPipe[0], buffer, sizeof buffer);
      if (got > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        outputOpen = false;
      }
    }
    if (inFd >= 0 && fds[1].revents != 0) {
      const ssize_t put = write(inFd, pending.data(), pending.size());
      if (put > 0) pending.erase(0, static_cast<std::size_t>(put));
      if (put < 0 || pending.empty()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  return Collect(child, std::move(result));
}

PipedProcess::PipedProcess(const RunOptions& options) {
  int inPipe[2];
  int outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  signal(SIGPIPE, SIG_IGN);
  pid_ = SpawnProgram(options, inPipe[0], outPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  input_ = inPipe[1];
  output_ = outPipe[0];
}

PipedProcess::~PipedProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

bool PipedProcess::ReadSome() {
  pollfd ready{output_, POLLIN, 0};
  if (poll(&ready, 1, 100) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(output_, buffer, sizeof buffer);
  if (got > 0) {
    result_.output.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(output_);
    output_ = -1;
  }
  return true;
}

bool PipedProcess::WaitFor(std::string_view text, int timeoutMs) {
  const time_t deadline = time(nullptr) + (timeoutMs + 999) / 1000;
  while (output_ >= 0 && result_.output.find(text) == std::string::npos &&
         time(nullptr) <= deadline) {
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

RunResult PipedProcess::Finish() {
  const time_t deadline = time(nullptr) + 10;
  while (output_ >= 0 && time(nullptr) <= deadline) ReadSome();
  if (output_ >= 0) kill(pid_, SIGKILL);
  if (input_ >= 0) close(input_);
  input_ = -1;
  const pid_t child = pid_;
  pid_ = -1;
  return Collect(child, result_);
}

std::string Convert16Path() { return QUELMYR_CONVERT16_PATH; }
std::string Convert17Path() { return QUELMYR_CONVERT17_PATH; }

}  // namespace testing_support
