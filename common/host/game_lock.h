// One conversion at a time in a game directory: both programs take the same
// exclusive lock on the current directory before they touch a file. The lock
// belongs to the process and ends with it, however it ends; nothing is left
// behind that could block the next run.
#pragma once

#include <string>

namespace host {

enum class LockState {
  kTaken,        // held until the process ends
  kBusy,         // another process holds it
  kUnavailable,  // the file system cannot lock here (hostError tells why)
};

struct GameLock {
  LockState state = LockState::kUnavailable;
  int hostError = 0;
  // For kBusy, who holds the lock, as far as the host can tell and no
  // further ("a process named convert17 (pid 4711) holds its lock", "pid
  // 4711 took its lock and has ended, and a process it started holds it"),
  // names shown visible; empty where it cannot tell.
  std::string holder;
};

GameLock LockGameDirectory();

}  // namespace host
