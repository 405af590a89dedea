/*
 * Traces a program with ptrace and calls syncfs after each successful system call that may change
 * a name. The child stops itself before execve so that the tracing options are in place when the
 * program starts; a loop then handles one stop at a time. A call's number and arguments are stored
 * per thread at its entry and judged at its exit, where success is known. A second thread kills
 * the child when its time runs out, which ends the loop through the ordinary wait.
 */
#include "synced_run.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/ptrace.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "exec_arguments.h"
#include "host/system.h"
#include "program_launcher.h"

namespace power_loss {
namespace {

// True when the call, made with these arguments, adds, removes or moves a
// name (an open that may create counts).
bool ChangesAName(std::uint64_t call, const std::uint64_t* arguments) {
  switch (call) {
    case SYS_openat:
      // The flags are the third argument of openat but the second of open, hence index 2 here and
      // 1 below.
      return (arguments[2] & O_CREAT) != 0;
#ifdef SYS_openat2
    case SYS_openat2:
      // openat2 passes its flags in a structure in the traced program's memory, not in a register,
      // so each such call counts, even one that only reads.
      return true;
#endif
#ifdef SYS_open
    case SYS_open:
      return (arguments[1] & O_CREAT) != 0;
#endif
#ifdef SYS_creat
    // The older calls exist only on some architectures, so each has its own guard; those present
    // fall through to the shared true below.
    case SYS_creat:
#endif
#ifdef SYS_unlink
    case SYS_unlink:
#endif
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_link
    case SYS_link:
#endif
#ifdef SYS_symlink
    case SYS_symlink:
#endif
#ifdef SYS_mkdir
    case SYS_mkdir:
#endif
#ifdef SYS_rmdir
    case SYS_rmdir:
#endif
    case SYS_unlinkat:
    case SYS_renameat:
#ifdef SYS_renameat2
    case SYS_renameat2:
#endif
    case SYS_linkat:
    case SYS_symlinkat:
    case SYS_mkdirat:
    case SYS_mknodat:
      return true;
    default:
      return false;
  }
}

std::string ReadWhole(int fd) {
  std::string text;
  char buffer[4096];
  // The child's duplicated descriptors share this one's file offset, which its writes left at the
  // end, so reading must start with a rewind.
  lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Kills the program when it runs past its time.
class Deadline {
 public:
  Deadline(pid_t pid, int seconds)
      : thread_([this, pid, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          // False means the time passed with done_ still unset; an early wake-up without done_
          // goes back to waiting.
          if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            kill(pid, SIGKILL);
          }
        }) {}
  ~Deadline() {
    {
      // Setting done_ under the lock keeps the notification from falling between the thread's test
      // of done_ and its sleep, where it would be missed.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  // Declared last so that the mutex, the condition and the flag are constructed before the thread
  // starts to use them.
  std::thread thread_;
};

}  // namespace

SyncedRun RunSyncingAtNameChanges(const testing_support::RunOptions& options, const std::string& fileSystem) {
  SyncedRun run;
  const int target = open(fileSystem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int output = memfd_create("output", MFD_CLOEXEC);
  if (target < 0 || output < 0) {
    run.why = "cannot open " + fileSystem + ": " + host::HostErrorText(errno);
    if (target >= 0) close(target);
    if (output >= 0) close(output);
    return run;
  }
  std::vector<std::string> argumentTexts = testing_support::LaunchCommand(options.program, options.arguments);
  const std::vector<char*> argv = testing_support::ExecArray(argumentTexts);
  std::vector<std::string> environmentTexts = testing_support::ChildEnvironment(
      {"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG", "LC_ALL", "LC_CTYPE"}, {"LC_ALL=C"},
      options.environment);
  const std::vector<char*> envp = testing_support::ExecArray(environmentTexts);

  const pid_t child = fork();
  if (child == 0) {
    // Its own process group, so that the waits below see its threads alone.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    // Holds the child here until the parent has set its options and resumed it.
    raise(SIGSTOP);
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    run.why = child < 0                                         ? "cannot fork"
              : WIFEXITED(status) && WEXITSTATUS(status) == 125 ? "ptrace is not allowed here"
                                                                : "the program could not start";
    if (child > 0) waitpid(child, nullptr, 0);
    close(target);
    close(output);
    return run;
  }
  // TRACESYSGOOD marks system call stops with bit 0x80, so they read as 5 | 128 = 133 and differ
  // from a real SIGTRAP. The clone and fork options attach new threads and processes by
  // themselves, and EXITKILL ends them all if the tracer dies.
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
             PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  {
    // Lives only for this block: its destructor joins the thread before the output is read.
    const Deadline deadline(child, options.timeoutSeconds);
    // The call each traced thread is in, from its entry to its exit.
    struct Entry {
      std::uint64_t call;
      std::uint64_t arguments[6];
    };
    std::map<pid_t, Entry> inCall;
    std::map<pid_t, bool> known{{child, true}};
    while (true) {
      // A negative pid waits for the whole process group, and __WALL includes threads, which a
      // plain wait may leave out.
      const pid_t tid = waitpid(-child, &status, __WALL);
      if (tid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        // The end of another thread or process is passed over; only the first process gives the
        // result and ends the loop.
        if (tid != child) continue;
        run.result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        break;
      }
      if (!WIFSTOPPED(status)) continue;
      const int signal = WSTOPSIG(status);
      int deliver = 0;
      if (signal == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0) {
          if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            // Kept because the exit stop reports only the return value, not the call's arguments.
            Entry& entry = inCall[tid];
            entry.call = info.entry.nr;
            for (int i = 0; i < 6; ++i) entry.arguments[i] = info.entry.args[i];
          } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            const auto found = inCall.find(tid);
            if (found != inCall.end() && !info.exit.is_error &&
                ChangesAName(found->second.call, found->second.arguments)) {
              // The calling thread is still stopped at the call's exit, so the commit is made
              // before its next step. A rename that succeeds adds one to syncs; one that fails
              // adds none.
              syncfs(target);
              ++run.syncs;
            }
            if (found != inCall.end()) inCall.erase(found);
          }
        }
      } else if ((status >> 16) != 0) {
        // An event stop (a new thread, an exec): nothing to deliver.
      } else if (signal == SIGSTOP && !known[tid]) {
        // A newly attached thread begins with a SIGSTOP that belongs to the tracing, so it is not
        // delivered. An unseen tid reads as false from the map; a later SIGSTOP to it is passed
        // on.
        known[tid] = true;  // the first stop of a new thread
      } else {
        // Tracing holds signals back, so one such as SIGTERM reaches the program only if handed
        // over when it is resumed.
        deliver = signal;
      }
      // ptrace takes the signal to deliver in its pointer argument.
      ptrace(PTRACE_SYSCALL, tid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(deliver)));  // NOLINT(performance-no-int-to-ptr)
    }
  }
  run.result.output = ReadWhole(output);
  close(target);
  close(output);
  return run;
}

}  // namespace power_loss
