/*
 * Keeps a file open in a forked child, under a write lease if asked, so that the file is in use by
 * another process. The child reports 0 or an errno through one pipe, then blocks on the other
 * until LetGo writes a byte.
 */
#include "file_holder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/system.h"

namespace robustness {

FileHolder::FileHolder(const std::string& path, int flags, Lease lease) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go_, O_CLOEXEC) != 0) {
    why_ = std::string("no pipe: ") + host::HostErrorText(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // The kernel tells the holder of a lease of every open that breaks it.
    signal(SIGIO, SIG_IGN);
    int error = 0;
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else if (lease == Lease::kWrite && fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
      error = errno != 0 ? errno : EINVAL;
    }
    (void)!write(ready[1], &error, sizeof error);
    char wait;
    (void)!read(go_[0], &wait, 1);
    _exit(0);
  }
  // With the parent's copy closed, a child that dies unreported ends the poll at once, and error
  // stays EINVAL.
  close(ready[1]);
  pollfd waiting{ready[0], POLLIN, 0};
  int error = EINVAL;
  if (poll(&waiting, 1, 10000) == 1 && read(ready[0], &error, sizeof error) == sizeof error && error == 0) {
    held_ = true;
  } else {
    why_ =
        std::string(lease == Lease::kWrite ? "no write lease on the file here: " : "cannot open the file: ") +
        host::HostErrorText(error);
  }
  close(ready[0]);
}

void FileHolder::LetGo() {
  if (pid_ <= 0) return;
  const char byte = 1;
  (void)!write(go_[1], &byte, 1);
  // Once this returns the child has exited, so its descriptor and lease are gone.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  close(go_[0]);
  close(go_[1]);
}

}  // namespace robustness
