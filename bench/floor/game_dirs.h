// The directories of one game that the floor works in, each opened once
// and acted in by its handle, and how the floor ends on a failed call.
#pragma once

#include <cstddef>

// Ends the floor on a failed call: "quelmyr-floor: WHAT PATH: the host's
// error text", status 1.
[[noreturn]] void Fail(const char* what, const char* path);

struct GameDir {
  char path[64] = {};  // below the game: "" for the game directory, "DATA"
  int fd = -1;
  bool changed = false;  // an entry was erased: it is synced at the end
  // Its entries' names, each ended by a NUL, once they were needed.
  char* names = nullptr;
  std::size_t namesSize = 0;
  bool listed = false;
};

class GameDirs {
 public:
  explicit GameDirs(const char* game);  // opens the game directory
  GameDirs(const GameDirs&) = delete;
  GameDirs& operator=(const GameDirs&) = delete;

  // The directory that holds a path below the game ("DATA/MAIL.DAT"),
  // opened on first use; `name` is set to the path's last part ("MAIL.DAT").
  GameDir& Holding(const char* path, const char** name);

  GameDir* begin() { return dirs_; }
  GameDir* end() { return dirs_ + count_; }

 private:
  static constexpr int kMost = 4;
  GameDir dirs_[kMost];
  int count_ = 0;
};
