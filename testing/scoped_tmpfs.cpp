/*
 * Mounts a tmpfs in the constructor and detaches it in the destructor; a failed mount is recorded
 * instead of thrown. The result and its errno are stored once, so mounted() and why() speak of the
 * first mount, not of a later Remount().
 */
#include "scoped_tmpfs.h"

#include <cerrno>
#include <filesystem>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "host/system.h"

namespace testing_support {

ScopedTmpfs::ScopedTmpfs(const std::string& directory, const std::string& options) : directory_(directory) {
  std::filesystem::create_directories(directory);
  // "size=64k" becomes "size=64k,mode=0755"; empty options get the mode without a leading comma.
  const std::string all = options.find("mode=") != std::string::npos ? options
                          : options.empty()                          ? "mode=0755"
                                                                     : options + ",mode=0755";
  mounted_ = mount("tmpfs", directory.c_str(), "tmpfs", 0, all.c_str()) == 0;
  error_ = mounted_ ? 0 : errno;
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH works even while a file on the mount is still open, where a plain unmount fails
  // with EBUSY.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

std::string ScopedTmpfs::why() const { return host::HostErrorText(error_); }

bool ScopedTmpfs::Remount(const std::string& options, bool readOnly) {
  return mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
               options.c_str()) == 0;
}

unsigned long long ScopedTmpfs::UsedBytes() const {
  struct statvfs info {};
  statvfs(directory_.c_str(), &info);
  // Blocks are counted in f_frsize units: 16 blocks with 14 free at 4096 give 8192.
  return static_cast<unsigned long long>(info.f_blocks - info.f_bfree) * info.f_frsize;
}

unsigned long long ScopedTmpfs::UsedInodes() const {
  struct statvfs info {};
  statvfs(directory_.c_str(), &info);
  return static_cast<unsigned long long>(info.f_files - info.f_ffree);
}

}  // namespace testing_support
