// Test-only: linked into convert16_faulty and convert17_faulty, never into
// the shipped programs. At start it reads a fault plan from the environment
// and puts faulty calls into the host's system-call table, so that the
// built program meets failures that the machine cannot make on demand.
//
//   QUELMYR_FAULTS="call:file:occurrence:action[;call:file:occurrence:action...]"
//
// call:       open, create, read, write, seek, stat, fsync, close, unlink, rename
// file:       the end of the host path concerned ("MAIL.TMP", "DATA" for the
//             directory itself)
// occurrence: which matching call strikes, from 1; 0 strikes every one
// action:     an errno name (EIO, ENOSPC, EACCES, EINVAL, EROFS, EDQUOT) the
//             call fails with, or "stop": the call is made, then the program
//             stops itself with SIGSTOP, for a test to kill it at that moment
//
// QUELMYR_FAULT_LOG names a file to which every strike appends one line, so
// that a test can see that its fault struck.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/posix_calls.h"

namespace {

enum class Call { kOpen, kCreate, kRead, kWrite, kSeek, kStat, kFsync, kClose, kUnlink, kRename };

struct Fault {
  Call call;
  std::string file;
  int occurrence;
  int error;  // 0: stop instead of failing
  int matched = 0;
};

std::vector<Fault> faults;
std::map<int, std::string> openPaths;
const char* logPath = nullptr;

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "QUELMYR_FAULTS: %s\n", why.c_str());
  std::_Exit(99);
}

Call CallNamed(const std::string& name) {
  static const std::map<std::string, Call> kCalls = {
      {"open", Call::kOpen},   {"create", Call::kCreate}, {"read", Call::kRead},
      {"write", Call::kWrite}, {"seek", Call::kSeek},     {"stat", Call::kStat},
      {"fsync", Call::kFsync}, {"close", Call::kClose},   {"unlink", Call::kUnlink},
      {"rename", Call::kRename}};
  const auto found = kCalls.find(name);
  if (found == kCalls.end()) Refuse("unknown call " + name);
  return found->second;
}

int ErrorNamed(const std::string& name) {
  static const std::map<std::string, int> kErrors = {
      {"stop", 0},          {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
      {"EINVAL", EINVAL},   {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EPERM", EPERM},
      {"ENXIO", ENXIO}};
  const auto found = kErrors.find(name);
  if (found == kErrors.end()) Refuse("unknown action " + name);
  return found->second;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

void Log(const Fault& fault, const std::string& path) {
  if (logPath == nullptr) return;
  const int fd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = path + " " + std::to_string(fault.matched) + "\n";
  const ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// The fault that strikes this call, or nullptr.
Fault* Strikes(Call call, const std::string& path) {
  for (Fault& fault : faults) {
    if (fault.call != call || !path.ends_with(fault.file)) continue;
    ++fault.matched;
    if (fault.occurrence == 0 || fault.occurrence == fault.matched) {
      Log(fault, path);
      return &fault;
    }
  }
  return nullptr;
}

// Makes the call unless the fault fails it; a stop comes after the call.
template <typename Result, typename Real>
Result Apply(Fault* fault, Real real) {
  if (fault != nullptr && fault->error != 0) {
    errno = fault->error;
    return static_cast<Result>(-1);
  }
  const Result result = real();
  if (fault != nullptr) {
    const int saved = errno;
    raise(SIGSTOP);
    errno = saved;
  }
  return result;
}

const std::string& PathOf(int fd) { return openPaths[fd]; }

void Install(const char* plan) {
  for (const std::string& entry : Split(plan, ';')) {
    if (entry.empty()) continue;
    const std::vector<std::string> fields = Split(entry, ':');
    if (fields.size() != 4) Refuse("expected call:file:occurrence:action, got " + entry);
    faults.push_back(Fault{CallNamed(fields[0]), fields[1], std::atoi(fields[2].c_str()),
                           ErrorNamed(fields[3])});
  }
  // The table must already hold the real calls: it is constant-initialised.
  if (host::posixCalls.open == nullptr) Refuse("the host's call table is not set up yet");

  host::posixCalls.open = [](const char* path, int flags, mode_t mode) {
    Fault* fault = Strikes((flags & O_CREAT) ? Call::kCreate : Call::kOpen, path);
    const int fd =
        Apply<int>(fault, [&] { return host::RealPosixCalls().open(path, flags, mode); });
    if (fd >= 0) openPaths[fd] = path;
    return fd;
  };
  host::posixCalls.pread = [](int fd, void* buffer, size_t size, off_t offset) -> ssize_t {
    return Apply<ssize_t>(Strikes(Call::kRead, PathOf(fd)), [&] {
      return host::RealPosixCalls().pread(fd, buffer, size, offset);
    });
  };
  host::posixCalls.pwrite = [](int fd, const void* buffer, size_t size, off_t offset) -> ssize_t {
    return Apply<ssize_t>(Strikes(Call::kWrite, PathOf(fd)), [&] {
      return host::RealPosixCalls().pwrite(fd, buffer, size, offset);
    });
  };
  host::posixCalls.lseek = [](int fd, off_t offset, int whence) -> off_t {
    return Apply<off_t>(Strikes(Call::kSeek, PathOf(fd)),
                        [&] { return host::RealPosixCalls().lseek(fd, offset, whence); });
  };
  host::posixCalls.fstat = [](int fd, struct stat* info) {
    return Apply<int>(Strikes(Call::kStat, PathOf(fd)),
                      [&] { return host::RealPosixCalls().fstat(fd, info); });
  };
  host::posixCalls.fsync = [](int fd) {
    return Apply<int>(Strikes(Call::kFsync, PathOf(fd)),
                      [&] { return host::RealPosixCalls().fsync(fd); });
  };
  host::posixCalls.close = [](int fd) {
    const std::string path = PathOf(fd);
    openPaths.erase(fd);
    Fault* fault = Strikes(Call::kClose, path);
    // A failed close still releases the descriptor, as the host's does.
    const int result = host::RealPosixCalls().close(fd);
    if (fault != nullptr && fault->error != 0) {
      errno = fault->error;
      return -1;
    }
    if (fault != nullptr) raise(SIGSTOP);
    return result;
  };
  host::posixCalls.unlink = [](const char* path) {
    return Apply<int>(Strikes(Call::kUnlink, path),
                      [&] { return host::RealPosixCalls().unlink(path); });
  };
  host::posixCalls.renameNoReplace = [](const char* from, const char* to) {
    return Apply<int>(Strikes(Call::kRename, from),
                      [&] { return host::RealPosixCalls().renameNoReplace(from, to); });
  };
}

struct InstallAtStart {
  InstallAtStart() {
    logPath = std::getenv("QUELMYR_FAULT_LOG");
    const char* plan = std::getenv("QUELMYR_FAULTS");
    if (plan != nullptr && *plan != '\0') Install(plan);
  }
} installAtStart;

}  // namespace
