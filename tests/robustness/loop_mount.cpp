/*
 * Attaches an image file to a free loop device, mounts a file system from a device path, and
 * undoes both in the destructors. Constructors do not throw for a failed system call: they leave
 * the object unattached or unmounted and put the reason in why_. A Mounted over a LoopDevice
 * should be destroyed first, so that the device is no longer in use when it is detached.
 */
#include "loop_mount.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include "host/system.h"

namespace power_loss {
namespace {

// Reads errno, so call it straight after the failing call, before a close() can overwrite it.
std::string Failure(const std::string& what) { return what + ": " + host::HostErrorText(errno); }

}  // namespace

LoopDevice::LoopDevice(const std::string& image) {
  const int backing = open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (backing < 0) {
    why_ = Failure("cannot open " + image);
    return;
  }
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    why_ = Failure("no loop devices here (/dev/loop-control)");
    close(backing);
    return;
  }
  // Another thread or program may take the free device first: then the
  // next free one.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    // The number is only a hint, nothing is reserved: LOOP_CONFIGURE below fails with EBUSY if
    // another took the device.
    const int number = ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      why_ = Failure("cannot get a free loop device");
      break;
    }
    const std::string path = "/dev/loop" + std::to_string(number);
    const int device = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (device < 0) {
      why_ = Failure("cannot open " + path);
      if (errno == ENOENT || errno == ENXIO) continue;
      break;
    }
    loop_config config{};
    config.fd = static_cast<__u32>(backing);
    // Detached by itself once unmounted and closed, should the test die.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(device, LOOP_CONFIGURE, &config) == 0) {
      fd_ = device;
      path_ = path;
      // Drops the reason left by an earlier attempt that lost its device.
      why_.clear();
      break;
    }
    why_ = Failure("cannot attach " + image + " to " + path);
    const bool taken = errno == EBUSY;
    close(device);
    if (!taken) break;
  }
  close(control);
  // An attached device keeps its own reference to the image.
  close(backing);
}

LoopDevice::~LoopDevice() {
  if (fd_ < 0) return;
  ioctl(fd_, LOOP_CLR_FD, 0);
  close(fd_);
}

Mounted::Mounted(const std::string& device, const std::string& directory, const std::string& type,
                 const std::string& options)
    : directory_(directory) {
  std::filesystem::create_directories(directory);
  mounted_ = mount(device.c_str(), directory.c_str(), type.c_str(), 0, options.c_str()) == 0;
  if (!mounted_) why_ = Failure("cannot mount " + device + " (" + type + ") on " + directory);
}

Mounted::~Mounted() {
  // Still busy after the wait: a lazy unmount takes the directory out of the tree now and finishes
  // once its last user is gone.
  if (mounted_ && !Unmount()) umount2(directory_.c_str(), MNT_DETACH);
}

bool Mounted::Unmount() {
  if (!mounted_) return true;
  // On failure mounted_ stays true, so a later call or the destructor tries again.
  mounted_ = !UnmountWaiting(directory_, why_);
  return !mounted_;
}

bool UnmountWaiting(const std::string& directory, std::string& why) {
  // At most 250 waits of 20 ms, about 5 seconds; an error other than EBUSY ends it at once.
  for (int attempt = 0; attempt < 250; ++attempt) {
    if (umount2(directory.c_str(), 0) == 0) return true;
    if (errno != EBUSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = Failure("cannot unmount " + directory);
  return false;
}

}  // namespace power_loss
