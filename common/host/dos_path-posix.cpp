#include "dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace host {
namespace {

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

// The entry of `directory` that stands for `name`.
std::string MatchEntry(const std::string& directory, const std::string& name) {
  struct stat info;
  if (lstat(Join(directory, name).c_str(), &info) == 0) return name;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string best;
  while (const dirent* entry = readdir(listing)) {
    const std::string candidate = entry->d_name;
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(listing);
  return best.empty() ? name : best;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace


HostPath ResolveDosPath(std::string_view dosPath) {
  const std::vector<std::string> components = SplitDosPath(dosPath);

  const bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  if (components.empty()) return HostPath{absolute ? "/" : ".", "."};

  HostPath result;
  std::string directory = absolute ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    const std::string& name = components[i];
    std::string entry = name;
    if (result.directoryFound && name != "." && name != "..") {
      entry = MatchEntry(directory, name);
    }
    if (last) {
      result.directory = directory.empty() ? "." : directory;
      result.path = Join(directory, entry);
    } else {
      directory = Join(directory, entry);
      if (result.directoryFound && !IsDirectory(directory)) result.directoryFound = false;
    }
  }
  return result;
}

}  // namespace host
