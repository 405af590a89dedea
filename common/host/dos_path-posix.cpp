#include "dos_path.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <vector>

#include "directory_handles-posix.h"

namespace host {
namespace {

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string joined = directory;
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The entry of the directory behind `directory` that stands for `name`.
std::string MatchEntry(int directory, const std::string& name) {
  struct stat info;
  if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return name;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return name;
  }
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

struct OpenDirectory {
  int fd;
  std::string path;
  int parent;         // the handle it was opened from
  std::string entry;  // its name there
};

bool (*admitDirectory)(int directory, const std::string& path) = nullptr;

// The handles of this run: the game directory (the current one, opened at
// the first placement) and the directories below it, by their DOS path
// without case. The game directory's handle keeps its inode alive, so the
// same device and inode number of "." later means the same directory.
struct Handles {
  int game = -1;
  struct stat gameInfo {};
  std::map<std::string, OpenDirectory> below;
  int root = -1;  // for absolute paths
};

Handles& handles() {
  static Handles instance;
  return instance;
}

void CloseAll(Handles& all) {
  for (auto& [key, directory] : all.below) close(directory.fd);
  all.below.clear();
  if (all.game >= 0) close(all.game);
  all.game = -1;
}

// The game directory's handle, opened anew when the current directory is
// no longer the one it was opened on (tests move between directories).
int GameDirectory() {
  Handles& all = handles();
  struct stat now;
  if (stat(".", &now) != 0) return AT_FDCWD;
  if (all.game >= 0 && now.st_dev == all.gameInfo.st_dev && now.st_ino == all.gameInfo.st_ino) {
    return all.game;
  }
  CloseAll(all);
  all.game = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (all.game < 0) return AT_FDCWD;
  fstat(all.game, &all.gameInfo);
  return all.game;
}

int RootDirectory() {
  Handles& all = handles();
  if (all.root < 0) all.root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return all.root < 0 ? AT_FDCWD : all.root;
}

}  // namespace

PlacedPath PlaceDosPath(std::string_view dosPath) {
  const std::vector<std::string> components = SplitDosPath(dosPath);
  const bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  const std::string top(1, absolute ? '/' : '.');
  PlacedPath placed{absolute ? RootDirectory() : GameDirectory(), top, top, top, true};
  if (components.empty()) return placed;
  std::string key = absolute ? "/" : "";
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& name = components[i];
    key += LowerAscii(name) + "\\";
    if (!placed.directoryFound) {
      placed.directoryPath = Join(placed.directoryPath, name);
      continue;
    }
    auto& below = handles().below;
    if (const auto known = below.find(key); known != below.end()) {
      placed.directory = known->second.fd;
      placed.directoryPath = known->second.path;
      continue;
    }
    const std::string entry = name == "." || name == ".." ? name : MatchEntry(placed.directory, name);
    const std::string path = Join(placed.directoryPath, entry);
    // The one time this directory is resolved: opened through a link, as
    // an installation that keeps DATA on another disk has it.
    int fd = openat(placed.directory, entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    placed.directoryPath = path;
    if (fd >= 0 && admitDirectory != nullptr && !admitDirectory(fd, path)) {
      close(fd);
      fd = -1;
      errno = EACCES;
    }
    if (fd < 0) {
      placed.directoryFound = false;
      placed.directoryError = errno;
      continue;
    }
    below.emplace(key, OpenDirectory{fd, path, placed.directory, entry});
    placed.directory = fd;
  }
  const std::string& last = components.back();
  placed.name =
      placed.directoryFound && last != "." && last != ".." ? MatchEntry(placed.directory, last) : last;
  placed.path = Join(placed.directoryPath, placed.name);
  return placed;
}

Reopened ReopenDirectoriesAsThisAccount() {
  // The keys sort a directory before those below it ("data\\" before
  // "data\\sub\\"): each parent handle is already the account's own.
  std::map<int, int> renewed;  // old handle, new handle
  for (auto& [key, directory] : handles().below) {
    const auto parent = renewed.find(directory.parent);
    const int from = parent != renewed.end() ? parent->second : directory.parent;
    const int fd = openat(from, directory.entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Reopened{false, directory.path, errno};
    struct stat was, now;
    if (fstat(directory.fd, &was) != 0 || fstat(fd, &now) != 0 || was.st_dev != now.st_dev ||
        was.st_ino != now.st_ino) {
      close(fd);
      return Reopened{false, directory.path, 0};
    }
    renewed.emplace(directory.fd, fd);
    close(directory.fd);
    directory.fd = fd;
    directory.parent = from;
  }
  return Reopened{};
}

void AdmitDirectoriesBy(bool (*admit)(int directory, const std::string& path)) { admitDirectory = admit; }

std::string DirectoryPathOf(int fd) {
  const Handles& all = handles();
  if (fd == all.game) return ".";
  for (const auto& [key, directory] : all.below) {
    if (directory.fd == fd) return directory.path;
  }
  return "";
}

std::string PathAt(int directory, std::string_view name) { return Join(DirectoryPathOf(directory), name); }

HostPath ResolveDosPath(std::string_view dosPath) {
  const PlacedPath placed = PlaceDosPath(dosPath);
  return HostPath{placed.path, placed.directoryPath, placed.directoryFound};
}

}  // namespace host
