// The lock is a hidden file in the game directory held open without sharing
// and erased when its handle closes, which Windows does however the process
// ends. After a power loss the file may stay; it blocks nothing, since the
// next run opens it again.
#include "game_lock.h"

#include <windows.h>

namespace host {

GameLock LockGameDirectory() {
  const HANDLE handle = CreateFileW(L"CONVERT.LCK", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return GameLock{LockState::kTaken, 0, ""};  // held to the end
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return GameLock{LockState::kBusy, static_cast<int>(error), ""};
  }
  return GameLock{LockState::kUnavailable, static_cast<int>(error), ""};
}

}  // namespace host
