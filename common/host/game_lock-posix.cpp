// The lock is flock() on the directory itself: no lock file, so a kill or a
// power loss leaves nothing behind. On a network file system flock() locks
// through the server where it can (NFS) or only on this machine (others).
#include "game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "lock_holder.h"

namespace host {

GameLock LockGameDirectory() {
  // Kept open to the end of the process, never handed to a child.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return GameLock{LockState::kUnavailable, errno, ""};
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (error == EWOULDBLOCK) {
      GameLock busy{LockState::kBusy, error, LockHolderOf(fd)};
      ::close(fd);
      return busy;
    }
    ::close(fd);
    return GameLock{LockState::kUnavailable, error, ""};
  }
  return GameLock{LockState::kTaken, 0, ""};
}

}  // namespace host
