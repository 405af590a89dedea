#include "current_directory.h"

#include <windows.h>

namespace host {

int ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace host
