#include "dos_path.h"

#include <vector>

#include "win32_text-win32.h"

namespace host {
namespace {

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '\\' || last == ':') return directory + name;
  return directory + "\\" + name;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path.empty() ? "." : path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Paths are resolved from the current directory each time: nothing to keep.
void KeepGameDirectory() {}

// Windows names ignore case already: each component keeps the program's
// spelling and the file system finds the entry. Only the separators become
// backslashes, and every directory on the way is looked at.
HostPath ResolveDosPath(std::string_view dosPath) {
  // A drive, "C:", with its root when it has one.
  const bool drive = dosPath.size() >= 2 && dosPath[1] == ':';
  std::string prefix = drive ? std::string{dosPath[0], ':'} : std::string();
  if (drive) dosPath.remove_prefix(2);
  const bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  if (absolute) prefix += "\\";

  const std::vector<std::string> components = SplitDosPath(dosPath);

  HostPath result;
  std::string directory = prefix;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i + 1 == components.size()) {
      result.directory = directory.empty() ? "." : directory;
      result.path = Join(directory, components[i]);
    } else {
      directory = Join(directory, components[i]);
      if (result.directoryFound && !IsDirectory(directory)) result.directoryFound = false;
    }
  }
  if (components.empty()) {
    result.directory = prefix.empty() ? "." : prefix;
    result.path = prefix.empty() ? "." : prefix;
  }
  return result;
}

}  // namespace host
