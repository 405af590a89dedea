#include "stale_erase.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// Reads the directory's names once, into its list.
void List(GameDir& dir) {
  const int fd = openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd >= 0 ? fdopendir(fd) : nullptr;
  if (stream == nullptr) Fail("list", dir.path[0] != '\0' ? dir.path : ".");
  std::size_t room = 0;
  for (const dirent* entry; (errno = 0, entry = readdir(stream)) != nullptr;) {
    const std::size_t length = std::strlen(entry->d_name) + 1;
    if (dir.namesSize + length > room) {
      room = (dir.namesSize + length) * 2;
      dir.names = static_cast<char*>(std::realloc(dir.names, room));
      if (dir.names == nullptr) Fail("list", dir.path);
    }
    std::memcpy(dir.names + dir.namesSize, entry->d_name, length);
    dir.namesSize += length;
  }
  if (errno != 0) Fail("list", dir.path);
  closedir(stream);
  dir.listed = true;
}

// The entry a name stands for: its own spelling, else the first in byte
// order that is the same ignoring case; nullptr where none is.
const char* Entry(const GameDir& dir, const char* name) {
  const char* found = nullptr;
  for (const char* entry = dir.names; entry < dir.names + dir.namesSize; entry += std::strlen(entry) + 1) {
    if (std::strcmp(entry, name) == 0) return entry;
    if (SameIgnoringCase(entry, name) && (found == nullptr || std::strcmp(entry, found) < 0)) found = entry;
  }
  return found;
}

// Erases what a place names; false where it is not there. The exact
// spelling is tried before the directory is read.
bool Erase(GameDirs& dirs, const char* place) {
  const char* name = nullptr;
  GameDir& dir = dirs.Holding(place, &name);
  if (!dir.listed) {
    if (unlinkat(dir.fd, name, 0) == 0) return dir.changed = true;
    if (errno != ENOENT) Fail("erase", place);
    List(dir);
  }
  const char* entry = Entry(dir, name);
  if (entry == nullptr) return false;
  if (unlinkat(dir.fd, entry, 0) != 0) Fail("erase", place);
  return dir.changed = true;
}

}  // namespace

void EraseStaleFiles(GameDirs& dirs, std::span<const StaleFile> files) {
  for (const StaleFile& file : files) {
    for (const char* place : file.places) {
      if (place != nullptr && Erase(dirs, place)) break;
    }
  }
  for (const GameDir& dir : dirs) {
    if (dir.changed && fsync(dir.fd) != 0) Fail("fsync the directory", dir.path[0] != '\0' ? dir.path : ".");
  }
}
