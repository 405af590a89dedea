#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

// A path with its empty and "." components dropped ("//srv/./quelmyr/"
// is "/srv/quelmyr"). With `dotDots`, ".." takes the component before it,
// as the shell's cd reads a path, without looking at the disk; else it
// stays, as the kernel follows it, after what the component before it
// leads to.
std::string CleanPath(const std::string& path, bool dotDots) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    if (part == ".." && dotDots) {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

bool SameDirectory(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

NamedDirectory ReachedThroughLink(const std::string& entered) {
  std::string named = entered;
  if (named.empty() || named.front() != '/') {
    // Without $PWD, or with one that is no absolute path, the shell gave
    // no name: the program then has no other name to tell of.
    const char* shell = std::getenv("PWD");
    if (shell == nullptr || shell[0] != '/') return {};
    named = entered.empty() ? std::string(shell) : std::string(shell) + "/" + entered;
  }
  named = CleanPath(named, false);
  // The name must lead to this very directory. A $PWD that leads elsewhere
  // is stale (a program changed its directory and did not set it, or it
  // was set by hand): it is no name of this directory, and a line built on
  // it would point the operator to a directory the run is not in.
  struct stat there, here;
  if (::stat(named.c_str(), &there) != 0 || ::stat(".", &here) != 0 || !SameDirectory(there, here)) return {};
  // Read as the shell reads it, a path without links is the directory's
  // own path; where it is not, a link on the way led elsewhere.
  const std::string real = CurrentDirectory();
  if (real.empty() || real == CleanPath(named, true)) return {};
  return NamedDirectory{named, real};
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

namespace {

// The text of strerror_r in either of its forms: the GNU one returns it, the
// XSI one fills the buffer and returns 0.
[[maybe_unused]] std::string ErrorText(const char* text, const char*, int) { return text; }
[[maybe_unused]] std::string ErrorText(int result, const char* buffer, int hostError) {
  return result == 0 ? buffer : "Unknown error " + std::to_string(hostError);
}

}  // namespace

std::string HostErrorText(int hostError) {
  char buffer[256] = "";
  return ErrorText(strerror_r(hostError, buffer, sizeof buffer), buffer, hostError);
}

bool DiagnosticsShareTheScreen() {
  if (!isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
  struct stat out;
  struct stat err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

std::string ManualPageOf(const std::string& program) { return "man " + program; }

}  // namespace host
