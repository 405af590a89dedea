// quelmyr-run-measured DIRECTORY PROGRAM [ARGUMENT...]: runs the program as
// an operator starts it, in DIRECTORY, with "y", Enter and Enter waiting on
// a pipe as its standard input, its standard output to /dev/null, standard
// error and the environment its own; then writes on standard output the
// run's wall time from just before the start to the end, its user and
// system time in seconds, its peak resident memory in KiB and its exit
// status: "0.012345 0.004000 0.001000 4608 0". A child's peak memory counts
// what its parent held before it started the program, so the benchmark
// starts the programs through this small process of its own, which loads
// the C library alone (linked as needed), never directly. Status 1, with a
// line on standard error, where the program cannot be started; 2 for a
// wrong command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double SecondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Failed(const char* what, int error) {
  std::fprintf(stderr, "quelmyr-run-measured: %s: %s\n", what, strerrordesc_np(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quelmyr-run-measured DIRECTORY PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  // The answers wait in the pipe before the start, so that nothing of this
  // process's own happens while the run is timed.
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return Failed("pipe", errno);
  static constexpr char kAnswers[] = "y\n\n";
  if (write(input[1], kAnswers, sizeof kAnswers - 1) != sizeof kAnswers - 1) return Failed("write", errno);
  close(input[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, argv[1]);

  const double start = Now();
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ);
  if (failed != 0) return Failed(argv[2], failed);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return Failed("wait4", errno);
  }
  const double seconds = Now() - start;
  std::printf("%.6f %.6f %.6f %ld %d\n", seconds, SecondsOf(usage.ru_utime), SecondsOf(usage.ru_stime),
              usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
