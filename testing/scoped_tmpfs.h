// A tmpfs mounted on a directory for one test (a full disk, no free inodes,
// a read-only file system), unmounted at the end. Mounting needs root and
// mount rights: a test skips with why() where mounted() is false.
#pragma once

#include <string>

namespace testing_support {

class ScopedTmpfs {
 public:
  // Makes the directory where it is missing. Options as mount(8) takes them
  // ("size=64k", "size=64m,nr_inodes=4096"). Its top directory has mode 0755,
  // as a directory made by hand has, unless the options give a mode (a
  // tmpfs's own is 1777, which everyone can write).
  ScopedTmpfs(const std::string& directory, const std::string& options);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed.
  std::string why() const;

  // Mounted again with the options, keeping the files ("size=...", "nr_inodes=...").
  bool Remount(const std::string& options, bool readOnly = false);
  // Bytes and inodes in use.
  unsigned long long UsedBytes() const;
  unsigned long long UsedInodes() const;

 private:
  std::string directory_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace testing_support
