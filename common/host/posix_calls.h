// The system calls behind the POSIX file services, in one table that tests
// may override to make a call fail where the machine cannot make it fail.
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
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*fsync)(int fd);
  int (*unlink)(const char* path);
  // renameat2 with RENAME_NOREPLACE; link and a plain rename stand in for it
  // where the file system has no such flag.
  int (*renameNoReplace)(const char* oldPath, const char* newPath);
  int (*link)(const char* oldPath, const char* newPath);
  int (*rename)(const char* oldPath, const char* newPath);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  // Cache hints: sync_file_range (a no-op where the host has none) and
  // posix_fadvise.
  int (*syncFileRange)(int fd, off_t offset, off_t size, unsigned int flags);
  int (*fadvise)(int fd, off_t offset, off_t size, int advice);
};

// The calls in use; starts as the real ones.
extern PosixCalls posixCalls;

// The real calls, to put back after a test.
const PosixCalls& RealPosixCalls();

}  // namespace host
