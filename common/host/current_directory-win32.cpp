/*
 * Wraps the Win32 current-directory calls, with failure given as GetLastError's number or an empty
 * string.
 */
#include "current_directory.h"

#include <windows.h>

namespace host {

int ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

std::string CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return std::string();
  std::string current(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, current.data());
  // `size` counts the terminating null, `length` on success does not: for "C:\DATA" they are 8 and
  // 7. A `length` of 8 or more means the directory changed to a longer one between the calls.
  current.resize(length < size ? length : 0);
  return current;
}

}  // namespace host
