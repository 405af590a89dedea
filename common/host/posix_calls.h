// The system calls behind the POSIX file services, in one table that tests
// may override to make a call fail where the machine cannot make it fail.
// Every call on a name takes the open directory that holds it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// Game files of any size: on a 32-bit host only the build's large-file
// support (cmake/LargeFilesAndTime64.cmake) lets these calls open and size a
// file of 2 GiB or more, which would otherwise fail with an overflow.
static_assert(sizeof(off_t) >= 8, "a 32-bit off_t: build with -D_FILE_OFFSET_BITS=64");

namespace host {

struct PosixCalls {
  int (*open)(int directory, const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* info);
  // fstatat: AT_SYMLINK_NOFOLLOW in `flags` looks at a link itself.
  int (*statAt)(int directory, const char* name, struct stat* info, int flags);
  int (*fsync)(int fd);
  int (*unlink)(int directory, const char* name);
  // renameat2 with RENAME_NOREPLACE; link and a plain rename stand in for it
  // where the file system has no such flag.
  int (*renameNoReplace)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*link)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*rename)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  // Extended attributes (ACLs among them) of an open file.
  ssize_t (*listXattrs)(int fd, char* names, size_t size);
  ssize_t (*getXattr)(int fd, const char* name, void* value, size_t size);
  int (*setXattr)(int fd, const char* name, const void* value, size_t size);
  // Cache hints: sync_file_range (a no-op where the host has none) and
  // posix_fadvise.
  int (*syncFileRange)(int fd, off_t offset, off_t size, unsigned int flags);
  int (*fadvise)(int fd, off_t offset, off_t size, int advice);
  // fcntl F_SETLEASE: a lease of `type` (F_WRLCK, F_UNLCK) on an open file.
  int (*setLease)(int fd, int type);
};

// The calls in use; starts as the real ones.
extern PosixCalls posixCalls;

// The real calls, to put back after a test.
const PosixCalls& RealPosixCalls();

}  // namespace host
