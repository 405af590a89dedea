// Linux's own files: a BSD or macOS port finds the holder without /proc/locks and /proc/PID/comm.

// The lock is flock() on the directory itself: no lock file, so a kill or a
// power loss leaves nothing behind. On a network file system flock() locks
// through the server where it can (NFS) or only on this machine (others).
#include "game_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host {
namespace {

// The command of a process, as the kernel names it, shown safely: anything
// but printable ASCII becomes '?'.
std::string CommandOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string command;
  std::getline(in, command);
  for (char& c : command) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return command;
}

// The process that holds the flock on the directory behind `fd`, from the
// locks the kernel lists (Linux: /proc/locks, one line a lock:
// "1: FLOCK  ADVISORY  WRITE 4711 fd:01:1234 0 EOF", its device's major
// and minor in hexadecimal).
std::string HolderOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return "";
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, place;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") continue;  // a waiter, not a holder
    if (!(fields >> advisory >> access >> pid >> place) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (makedev(major, minor) != info.st_dev || inode != info.st_ino || pid <= 0) continue;
    const std::string command = CommandOf(pid);
    return "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
  }
  return "";
}

}  // namespace

GameLock LockGameDirectory() {
  // Kept open to the end of the process, never handed to a child.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return GameLock{LockState::kUnavailable, errno, ""};
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (error == EWOULDBLOCK) {
      GameLock busy{LockState::kBusy, error, HolderOf(fd)};
      ::close(fd);
      return busy;
    }
    ::close(fd);
    return GameLock{LockState::kUnavailable, error, ""};
  }
  return GameLock{LockState::kTaken, 0, ""};
}

}  // namespace host
