/*
 * Runs a recorder program as a child process that serves a disk image as a file under a mount
 * point, and shuts it down again. The constructor starts the child and waits for the served file;
 * Mark writes labels through the same mount, and Stop unmounts before it collects the exit status.
 * pid_ stays positive while there is a child to reap, serving_ while there is a mount to undo, and
 * why_ keeps the text of a failure.
 */
#include "recorded_disk.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/system.h"
#include "loop_mount.h"
#include "write_log_format.h"

namespace power_loss {
namespace {

using Clock = std::chrono::steady_clock;

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for the program to end, at most `seconds`; its status, or -1.
int WaitFor(pid_t pid, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    // An interrupted call is polled again; another error, such as no such child, ends the wait
    // early.
    if (got < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

}  // namespace

RecordedDisk::RecordedDisk(const std::string& recorder, const std::string& image, const std::string& log,
                           const std::string& mountPoint, const std::string& messages)
    : mountPoint_(mountPoint), messages_(messages) {
  std::filesystem::create_directories(mountPoint);
  const int out = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    why_ = "cannot create " + messages + ": " + host::HostErrorText(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Ends, and unmounts itself, when the test dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // The copies made by dup2 lack O_CLOEXEC, so the recorder keeps its output while the original
    // descriptor closes at execl.
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execl(recorder.c_str(), recorder.c_str(), image.c_str(), log.c_str(), mountPoint.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out);
  if (pid_ < 0) {
    why_ = std::string("cannot start the recorder: ") + host::HostErrorText(errno);
    return;
  }
  struct stat served {};
  struct stat original {};
  stat(image.c_str(), &original);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // Ready means the served file has the image's full size, not merely that it exists.
    if (stat(DiskPath().c_str(), &served) == 0 && served.st_size == original.st_size) {
      serving_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped here, so its number must not be signalled or waited for again.
      pid_ = -1;
      why_ = "the recorder ended at once: " + Contents(messages);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  why_ = "the recorder did not serve the image within 10 s: " + Contents(messages);
}

RecordedDisk::~RecordedDisk() {
  if (pid_ <= 0) return;
  // A failed Stop may already have reaped the recorder; only one still held is killed and its
  // mount detached.
  if (!Stop() && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    umount2(mountPoint_.c_str(), MNT_DETACH);
  }
}

std::string RecordedDisk::DiskPath() const { return mountPoint_ + "/" + write_log::kDiskName; }

bool RecordedDisk::Mark(const std::string& label) {
  const int fd = open((mountPoint_ + "/" + write_log::kMarkName).c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && write(fd, label.data(), label.size()) == static_cast<ssize_t>(label.size());
  // A short write fails the mark, and so does an error reported only by close.
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (!ok) why_ = "cannot mark the log: " + host::HostErrorText(errno);
  return ok;
}

bool RecordedDisk::Stop() {
  if (pid_ <= 0) return why_.empty();
  // On failure pid_ and serving_ stay set, so Stop can be tried again.
  if (serving_ && !UnmountWaiting(mountPoint_, why_)) return false;
  serving_ = false;
  const int status = WaitFor(pid_, 20);
  if (status < 0) {
    why_ = "the recorder did not end after its unmount";
    return false;
  }
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why_ = "the recorder failed: " + Contents(messages_);
    return false;
  }
  return true;
}

}  // namespace power_loss
