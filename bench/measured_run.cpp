/*
 * Starts the runner with the directory and command as arguments, collects the five figures it
 * prints into a pipe, waits for it and turns the figures into a Measured. Two failures are told
 * apart: the runner itself failing or printing something else, and the measured program ending
 * with a status other than 0.
 */
#include "measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + strerrordesc_np(error));
}

}  // namespace

Measured RunMeasured(const std::string& runner, const std::vector<std::string>& command,
                     const std::string& directory) {
  int figures[2];
  if (pipe2(figures, O_CLOEXEC) != 0) Fail("pipe", errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy at descriptor 1 does not inherit close-on-exec, so it stays open in the runner while
  // the pipe's own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, figures[1], 1);
  std::vector<std::string> texts = {runner, directory};
  texts.insert(texts.end(), command.begin(), command.end());
  std::vector<char*> arguments;
  arguments.reserve(texts.size() + 1);
  // The pointers lead into the strings of `texts`, which must stay unchanged until the spawn is
  // done.
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  pid_t child = -1;
  const int failed = posix_spawn(&child, runner.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end left open here, the read loop below would not reach the end of the pipe.
  close(figures[1]);
  if (failed != 0) {
    close(figures[0]);
    Fail("start " + runner, failed);
  }
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(figures[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(figures[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Measured measured;
  double user = 0, system = 0;
  int exitStatus = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lf %ld %d", &measured.seconds, &user, &system, &measured.peakKiB,
                  &exitStatus) != 5) {
    throw std::runtime_error(command[0] + " could not be run and measured in " + directory);
  }
  if (exitStatus != 0) {
    throw std::runtime_error(command[0] + " in " + directory + " ended with status " +
                             std::to_string(exitStatus));
  }
  measured.cpuSeconds = user + system;
  return measured;
}
