// Who holds the game lock, as Linux tells it in /proc/locks,
// /proc/PID/fdinfo and /proc/PID/comm: wholly Linux's, so wholly -linux. A
// host that lists no holders of a flock has a part of its own whose
// LockHolderOf returns "": the line then names no one.
#include "lock_holder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "visible_text.h"

namespace host {
namespace {

// One lock as the kernel lists it, in /proc/locks and after "lock:" in
// /proc/PID/fdinfo/FD: "1: FLOCK  ADVISORY  WRITE 4711 fd:01:1234 0 EOF",
// its device's major and minor in hexadecimal. The pid of the flock on the
// directory behind `info`, or -1 for any other lock (a waiter's "->" line
// included); 0 where the kernel cannot name the pid here.
long FlockPidOn(const std::string& line, const struct stat& info) {
  std::istringstream fields(line);
  std::string number, kind, advisory, access, place;
  long pid = 0;
  if (!(fields >> number >> kind) || kind != "FLOCK") return -1;
  if (!(fields >> advisory >> access >> pid >> place)) return -1;
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
  if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) return -1;
  if (makedev(major, minor) != info.st_dev || inode != info.st_ino) return -1;
  return pid < 0 ? 0 : pid;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name of a process, as the kernel keeps it (set by the process
// itself: anything at all, up to 15 bytes), shown visible; empty where it
// cannot be read.
std::string NameOf(long pid) {
  std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return VisibleText(name);
}

enum class Holding { kHolds, kHoldsNot, kEnded, kCannotTell };

// Whether the process `pid` still has the lock on the directory behind
// `info` in one of its open files. The pid that the lock lists is that of
// the process that took it; a process it started has the same open file
// and holds the lock too, also after the taker has ended, and the pid of
// an ended taker may by now be another process's.
Holding HoldingOf(long pid, const struct stat& info) {
  const std::string files = "/proc/" + std::to_string(pid) + "/fdinfo";
  DIR* directory = ::opendir(files.c_str());
  if (directory == nullptr) {
    // Gone, unless /proc hides other accounts' processes (hidepid), where
    // this account does not see process 1 either.
    return errno == ENOENT && ::access("/proc/1", F_OK) == 0 ? Holding::kEnded : Holding::kCannotTell;
  }
  bool holds = false;
  while (const struct dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::istringstream lines(ReadWhole(files + "/" + entry->d_name));
    for (std::string line; !holds && std::getline(lines, line);) {
      holds = line.rfind("lock:", 0) == 0 && FlockPidOn(line.substr(5), info) >= 0;
    }
    if (holds) break;
  }
  ::closedir(directory);
  return holds ? Holding::kHolds : Holding::kHoldsNot;
}

}  // namespace

std::string LockHolderOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return "";
  std::ifstream locks("/proc/locks");
  long pid = -1;
  for (std::string line; pid < 0 && std::getline(locks, line);) pid = FlockPidOn(line, info);
  // 0: the taker has ended, or lives in a pid namespace that /proc does not see.
  if (pid <= 0) return "";
  const std::string number = "pid " + std::to_string(pid);
  switch (HoldingOf(pid, info)) {
    case Holding::kEnded:
      return number + " took its lock and has ended, and a process it started holds it";
    case Holding::kHoldsNot:
      return number + " took its lock and no longer holds it, but a process it started does";
    case Holding::kHolds:
    case Holding::kCannotTell:
      break;
  }
  const std::string name = NameOf(pid);
  if (name.empty()) return number + " took its lock";
  return "a process named " + name + " (" + number + ") holds its lock";
}

}  // namespace host
