/*
 * Splits game paths at their last slash and keeps one open handle per directory, the game
 * directory itself in slot 0 and the others opened relative to it as they come up.
 */
#include "game_dirs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void Fail(const char* what, const char* path) {
  std::fprintf(stderr, "quelmyr-floor: %s %s: %s\n", what, path, strerrordesc_np(errno));
  _exit(1);  // standard error is unbuffered: nothing is left to flush
}

GameDirs::GameDirs(const char* game) {
  GameDir& top = dirs_[count_++];
  top.fd = open(game, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top.fd < 0) Fail("open", game);
}

GameDir& GameDirs::Holding(const char* path, const char** name) {
  const char* slash = std::strrchr(path, '/');
  *name = slash != nullptr ? slash + 1 : path;
  // "DATA/MAIL.DAT" gives length 4; a bare name gives 0, which matches slot 0, whose path stays
  // empty.
  const std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;
  for (int i = 0; i < count_; ++i) {
    if (std::strlen(dirs_[i].path) == length && std::strncmp(dirs_[i].path, path, length) == 0)
      return dirs_[i];
  }
  if (count_ == kMost || length >= sizeof dirs_[0].path) {
    errno = ENAMETOOLONG;
    Fail("open the directory of", path);
  }
  GameDir& dir = dirs_[count_];
  // The slot's path starts zeroed and length is below 64, so the copy stays NUL-terminated.
  std::memcpy(dir.path, path, length);
  dir.fd = openat(dirs_[0].fd, dir.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd < 0) Fail("open the directory of", path);
  ++count_;
  return dir;
}
