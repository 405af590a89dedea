/*
 * Runs a program with its output going to files and polls it with waitpid: each stop is counted,
 * shown to the callback until that reports its change made, and resumed with SIGCONT. When the
 * child ends, or is killed after 60 seconds, its status and both files become the result.
 */
#include "stopping_run.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "exec_arguments.h"
#include "file_bytes.h"
#include "program_launcher.h"
#include "temp_dir.h"

namespace robustness {

using testing_support::ReadFile;
using testing_support::TempDir;

StoppedRun RunStopping(const std::string& program, const std::string& directory, const std::string& plan,
                       const AtStop& atStop) {
  StoppedRun stopped;
  TempDir outputs;
  const std::string outPath = outputs.At("out"), errPath = outputs.At("err");
  std::vector<std::string> argumentTexts = testing_support::LaunchCommand(program, {"--yes"});
  const std::vector<char*> argv = testing_support::ExecArray(argumentTexts);
  std::vector<std::string> environmentTexts = testing_support::ChildEnvironment(
      {"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG", "LC_ALL", "LC_CTYPE"}, {"LC_ALL=C"},
      {{"QUELMYR_FAULTS", plan}});
  const std::vector<char*> envp = testing_support::ExecArray(environmentTexts);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // dup2 makes copies without the close-on-exec flag, so the streams survive execve while the
    // descriptors opened above are closed by it.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while nothing has changed, which lets the loop check its deadline;
    // WUNTRACED reports stops as well as the end.
    const pid_t got = waitpid(child, &status, WUNTRACED | WNOHANG);
    if (got == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (got == child && WIFSTOPPED(status)) {
      ++stopped.stops;
      // After the callback returns true, later stops are only counted and resumed: true at the
      // second of five stops gives two calls and stops == 5.
      if (!stopped.changed) {
        const auto screen = ReadFile(outPath);
        stopped.changed = atStop(std::string(screen.begin(), screen.end()), child);
      }
      kill(child, SIGCONT);
      continue;
    }
    break;
  }
  if (WIFEXITED(status)) stopped.result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) stopped.result.signal = WTERMSIG(status);
  const auto screen = ReadFile(outPath), errors = ReadFile(errPath);
  stopped.result.output.assign(screen.begin(), screen.end());
  stopped.result.errors.assign(errors.begin(), errors.end());
  return stopped;
}

}  // namespace robustness
