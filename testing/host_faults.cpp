/*
 * Swaps entries of the table of system calls for functions that ask Strikes() first, then either
 * set errno and return -1 or pass the call on to the real table. They share one fault, its count
 * and a map of open descriptors to paths. Opens fill that map, so that calls given only a
 * descriptor can still be matched by file name.
 */
#include "host_faults.h"

#include <cerrno>
#include <map>

#include "host/posix_calls.h"

namespace testing_support::host_faults {
namespace {

Fault fault;
int matchingCalls = 0;
std::map<int, std::string> openPaths;

// The count rises for matching calls only and goes on after a strike: with occurrence 2 the first
// match passes, the second fails and the third passes again.
bool Strikes(Call call, const std::string& path) {
  if (call != fault.call || !path.ends_with(fault.file)) return false;
  ++matchingCalls;
  return fault.occurrence == 0 || fault.occurrence == matchingCalls;
}

}  // namespace

void InjectFault(const Fault& chosen) {
  fault = chosen;
  matchingCalls = 0;
  openPaths.clear();
  host::posixCalls.open = [](const char* path, int flags, mode_t mode) {
    if (Strikes((flags & O_CREAT) ? Call::kCreate : Call::kOpen, path)) {
      errno = EIO;
      return -1;
    }
    const int fd = host::RealPosixCalls().open(path, flags, mode);
    if (fd >= 0) openPaths[fd] = path;
    return fd;
  };
  host::posixCalls.pread = [](int fd, void* buffer, size_t size, off_t offset) -> ssize_t {
    // A descriptor opened before the injection has no entry and gets the empty path, which matches
    // only a fault whose file is empty.
    if (Strikes(Call::kRead, openPaths[fd])) {
      errno = EIO;
      return -1;
    }
    return host::RealPosixCalls().pread(fd, buffer, size, offset);
  };
  host::posixCalls.pwrite = [](int fd, const void* buffer, size_t size, off_t offset) -> ssize_t {
    if (Strikes(Call::kWrite, openPaths[fd])) {
      errno = ENOSPC;
      return -1;
    }
    return host::RealPosixCalls().pwrite(fd, buffer, size, offset);
  };
  host::posixCalls.lseek = [](int fd, off_t offset, int whence) -> off_t {
    if (Strikes(Call::kSeek, openPaths[fd])) {
      errno = EINVAL;
      return -1;
    }
    return host::RealPosixCalls().lseek(fd, offset, whence);
  };
  host::posixCalls.close = [](int fd) {
    const std::string path = openPaths[fd];
    openPaths.erase(fd);
    // The descriptor is really closed even when a failure is then reported, so an injected fault
    // leaks none.
    const int result = host::RealPosixCalls().close(fd);
    if (Strikes(Call::kClose, path)) {
      errno = EIO;
      return -1;
    }
    return result;
  };
  host::posixCalls.unlink = [](const char* path) {
    if (Strikes(Call::kUnlink, path)) {
      errno = EIO;
      return -1;
    }
    return host::RealPosixCalls().unlink(path);
  };
  host::posixCalls.renameNoReplace = [](const char* from, const char* to) {
    if (Strikes(Call::kRename, from)) {
      errno = EIO;
      return -1;
    }
    return host::RealPosixCalls().renameNoReplace(from, to);
  };
}


void RemoveFaults() { host::posixCalls = host::RealPosixCalls(); }

int MatchingCalls() { return matchingCalls; }

}  // namespace testing_support::host_faults
