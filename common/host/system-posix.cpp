#include "system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

// Dates past January 2038: on a 32-bit host only the build's 64-bit time
// (cmake/LargeFilesAndTime64.cmake; the GNU C library has it from 2.34 on)
// keeps the clock from failing then.
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t: build with -D_TIME_BITS=64");

namespace host {

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

std::string CurrentDirectory() {
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) return std::string();
  std::string current = path;
  std::free(path);
  return current;
}

DosDate HostToday() {
  // The date cannot change within a second: the local time is worked out
  // again only when the clock has moved on, however often it is asked.
  static std::time_t asked = -1;
  static DosDate today{};
  const std::time_t now = std::time(nullptr);
  if (now != asked) {
    std::tm local{};
    localtime_r(&now, &local);
    today = DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    asked = now;
  }
  return today;
}

std::string HostErrorText(int hostError) { return std::strerror(hostError); }

bool DiagnosticsShareTheScreen() {
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  struct stat out;
  struct stat err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

}  // namespace host
