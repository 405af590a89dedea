/*
 * Wraps chdir and getcwd, with failure given as errno or an empty string.
 */
#include "current_directory.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace host {

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

std::string CurrentDirectory() {
  // Given a null buffer, getcwd allocates one itself, so it is freed below once copied.
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) return std::string();
  std::string current = path;
  std::free(path);
  return current;
}

}  // namespace host
