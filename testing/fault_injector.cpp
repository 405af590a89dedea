#include "fault_injector.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "host/directory_handles-posix.h"
#include "host/posix_calls.h"

namespace testing_support::faults {
namespace {

constexpr std::array<std::pair<Call, const char*>, 12> kCallNames = {{{Call::kOpen, "open"},
                                                                      {Call::kCreate, "create"},
                                                                      {Call::kRead, "read"},
                                                                      {Call::kWrite, "write"},
                                                                      {Call::kSeek, "seek"},
                                                                      {Call::kStat, "stat"},
                                                                      {Call::kLookup, "lookup"},
                                                                      {Call::kFsync, "fsync"},
                                                                      {Call::kClose, "close"},
                                                                      {Call::kUnlink, "unlink"},
                                                                      {Call::kRename, "rename"},
                                                                      {Call::kLease, "lease"}}};

// A plan's anchor is a step or a call by its name alone.
constexpr bool NoStepIsNamedAsACall() {
  for (const StepName& step : kStepNames) {
    for (const auto& [call, name] : kCallNames) {
      if (step.name == std::string_view(name)) return false;
    }
  }
  return true;
}
static_assert(NoStepIsNamedAsACall(), "a step named as a call of the fault plans");

// A DOS path or the end of one, with the host's separators.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

struct Injected {
  Fault fault;
  int matched = 0;
  bool armed = !fault.anchored;  // its calls count from now on
  // The calls of its kind on its file, in the whole run and in the step.
  int inRun = 0;
  int inStep = 0;
};

// Made on first use: the test-only programs inject from a static
// initialiser of another file.
struct State {
  std::vector<Injected> injected;
  std::map<int, std::string> openPaths;
  const char* logPath = nullptr;
  Step step = Step::kStart;
  std::string stepFile;  // the DOS path of the step's file, slashed; "" for none
};
State& state() {
  static State instance;
  return instance;
}

// The calls come from the program's thread and from its background thread
// (the writes of a file's records): one at a time through the state.
std::mutex& StateLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Straight to the host, not through the table that the faults replace.
void Log(const std::string& path, const Injected& struck) {
  if (state().logPath == nullptr) return;
  const int fd = ::open(state().logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string call = std::string(CallName(struck.fault.call)) + ":" + struck.fault.file + ":";
  std::string step = std::string(StepNameOf(state().step));
  if (!state().stepFile.empty()) step += "/" + state().stepFile;
  const std::string line = path + " " + std::to_string(struck.matched) + " " + call +
                           std::to_string(struck.inRun) + " " + call + std::to_string(struck.inStep) + "@" +
                           step + "\n";
  const ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// Whether the run is in the step of a fault that counts only there.
bool InItsStep(const Fault& fault) {
  return state().step == fault.step &&
         (fault.stepFile.empty() || state().stepFile.ends_with(Slashed(fault.stepFile)));
}

// The fault that strikes this call, or nullptr.
const Fault* Strikes(Call call, const std::string& path) {
  const std::lock_guard<std::mutex> held(StateLock());
  for (Injected& each : state().injected) {
    const Fault& fault = each.fault;
    const bool itsKind = fault.call == call && path.ends_with(fault.file);
    if (itsKind) {
      ++each.inRun;
      ++each.inStep;
    }
    if (!each.armed) {
      // The anchor itself is never counted: the calls after it are.
      if (fault.anchorCall == call && path.ends_with(fault.anchorFile)) each.armed = true;
      continue;
    }
    if (!itsKind || (fault.inStep && !InItsStep(fault))) continue;
    ++each.matched;
    if (fault.occurrence == 0 || fault.occurrence == each.matched ||
        (fault.onward && each.matched > fault.occurrence)) {
      Log(path, each);
      return &fault;
    }
  }
  return nullptr;
}

// The product's mark of the step it enters.
void EnterStep(Step step, const char* dosPath) {
  const std::lock_guard<std::mutex> held(StateLock());
  state().step = step;
  state().stepFile = dosPath != nullptr ? Slashed(dosPath) : "";
  for (Injected& each : state().injected) each.inStep = 0;
}

void StopHere() {
  const int saved = errno;
  raise(SIGSTOP);
  errno = saved;
}

// Makes the call unless the fault fails it; a stop comes after the call.
template <typename Result, typename Real>
Result Apply(const Fault* fault, Real real) {
  if (fault != nullptr && fault->error != kStop) {
    errno = fault->error;
    return static_cast<Result>(-1);
  }
  const Result result = real();
  if (fault != nullptr) StopHere();
  return result;
}

// The path a descriptor was opened on; a directory handle of the file
// services is known by the path they opened it on.
std::string PathOf(int fd) {
  const std::lock_guard<std::mutex> held(StateLock());
  const auto known = state().openPaths.find(fd);
  return known != state().openPaths.end() ? known->second : host::DirectoryPathOf(fd);
}

// Puts `replacement` in the place of the host's call `name`; a name or a
// type that the table does not have is a fault of this file, found at once.
template <typename Replacement>
void Replace(const char* name, Replacement replacement) {
  if (!host::SetSystemCall(name, replacement)) {
    const std::string line =
        std::string("fault injector: the table of system calls has no ") + name + " of this type\n";
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    std::abort();
  }
}

}  // namespace

const char* CallName(Call call) {
  for (const auto& [each, name] : kCallNames) {
    if (each == call) return name;
  }
  return "?";
}

std::optional<Call> CallNamed(std::string_view name) {
  for (const auto& [call, each] : kCallNames) {
    if (name == each) return call;
  }
  return std::nullopt;
}

std::optional<Step> StepNamed(std::string_view name) {
  for (const StepName& each : kStepNames) {
    if (name == each.name) return each.step;
  }
  return std::nullopt;
}

void InjectFaults(const std::vector<Fault>& faults, const char* log) {
  state().injected.clear();
  for (const Fault& fault : faults) state().injected.push_back(Injected{fault});
  state().openPaths.clear();
  state().logPath = log;
  state().step = Step::kStart;
  state().stepFile.clear();
  ::stepListener = EnterStep;

  Replace("openat", [](int directory, const char* name, int flags, mode_t mode) {
    const std::string path = host::PathAt(directory, name);
    const Fault* fault = Strikes((flags & O_CREAT) ? Call::kCreate : Call::kOpen, path);
    const int fd =
        Apply<int>(fault, [&] { return host::RealPosixCalls().open(directory, name, flags, mode); });
    if (fd >= 0) {
      const std::lock_guard<std::mutex> held(StateLock());
      state().openPaths[fd] = path;
    }
    return fd;
  });
  Replace("pread", [](int fd, void* buffer, size_t size, off_t offset) -> ssize_t {
    return Apply<ssize_t>(Strikes(Call::kRead, PathOf(fd)),
                          [&] { return host::RealPosixCalls().pread(fd, buffer, size, offset); });
  });
  Replace("pwrite", [](int fd, const void* buffer, size_t size, off_t offset) -> ssize_t {
    return Apply<ssize_t>(Strikes(Call::kWrite, PathOf(fd)),
                          [&] { return host::RealPosixCalls().pwrite(fd, buffer, size, offset); });
  });
  Replace("lseek", [](int fd, off_t offset, int whence) -> off_t {
    return Apply<off_t>(Strikes(Call::kSeek, PathOf(fd)),
                        [&] { return host::RealPosixCalls().lseek(fd, offset, whence); });
  });
  Replace("fstat", [](int fd, struct stat* info) {
    return Apply<int>(Strikes(Call::kStat, PathOf(fd)),
                      [&] { return host::RealPosixCalls().fstat(fd, info); });
  });
  Replace("fsync", [](int fd) {
    return Apply<int>(Strikes(Call::kFsync, PathOf(fd)), [&] { return host::RealPosixCalls().fsync(fd); });
  });
  Replace("close", [](int fd) {
    const std::string path = PathOf(fd);
    {
      const std::lock_guard<std::mutex> held(StateLock());
      state().openPaths.erase(fd);
    }
    const Fault* fault = Strikes(Call::kClose, path);
    // A failed close still releases the descriptor, as the host's does.
    const int result = host::RealPosixCalls().close(fd);
    if (fault != nullptr && fault->error != kStop) {
      errno = fault->error;
      return -1;
    }
    if (fault != nullptr) StopHere();
    return result;
  });
  Replace("unlinkat", [](int directory, const char* name) {
    return Apply<int>(Strikes(Call::kUnlink, host::PathAt(directory, name)),
                      [&] { return host::RealPosixCalls().unlink(directory, name); });
  });
  Replace("F_SETLEASE", [](int fd, int type) {
    return Apply<int>(Strikes(Call::kLease, PathOf(fd)),
                      [&] { return host::RealPosixCalls().setLease(fd, type); });
  });
  Replace("renameat2", [](int fromDirectory, const char* from, int toDirectory, const char* to) {
    return Apply<int>(Strikes(Call::kRename, host::PathAt(fromDirectory, from)), [&] {
      return host::RealPosixCalls().renameNoReplace(fromDirectory, from, toDirectory, to);
    });
  });
  Replace("renameat", [](int fromDirectory, const char* from, int toDirectory, const char* to) {
    return Apply<int>(Strikes(Call::kRename, host::PathAt(fromDirectory, from)),
                      [&] { return host::RealPosixCalls().rename(fromDirectory, from, toDirectory, to); });
  });
  Replace("fstatat", [](int directory, const char* name, struct stat* info, int flags) {
    return Apply<int>(Strikes(Call::kLookup, host::PathAt(directory, name)),
                      [&] { return host::RealPosixCalls().statAt(directory, name, info, flags); });
  });
}

void RemoveFaults() {
  host::ResetSystemCalls();
  ::stepListener = nullptr;
  state().openPaths.clear();  // the counts stay for MatchingCalls()
}

int MatchingCalls() {
  int matched = 0;
  for (const Injected& each : state().injected) matched += each.matched;
  return matched;
}

}  // namespace testing_support::faults
