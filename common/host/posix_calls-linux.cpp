// Linux's own calls in the table of system calls. A host without one of
// them gives its entry what the comment at it says; the POSIX part already
// takes the failure each one names as the call being absent.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "posix_calls.h"

static_assert(host::write_out::kWaitBefore == SYNC_FILE_RANGE_WAIT_BEFORE &&
              host::write_out::kStart == SYNC_FILE_RANGE_WRITE &&
              host::write_out::kWaitAfter == SYNC_FILE_RANGE_WAIT_AFTER);

namespace host::host_calls {

// "renameat2" RENAME_NOREPLACE. macOS: renameatx_np(..., RENAME_EXCL).
// FreeBSD: none; fail with ENOSYS, and the POSIX part renames by linkat and
// unlinkat, or where there are no links by a renameat onto a free name.
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
  return ::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE);
}

// "flistxattr". macOS: flistxattr(fd, names, size, 0). FreeBSD:
// extattr_list_fd in EXTATTR_NAMESPACE_USER (and SYSTEM for root), its
// length-prefixed names given as "user.NAME", each ended by a NUL.
ssize_t ListXattrs(int fd, char* names, size_t size) { return ::flistxattr(fd, names, size); }

// "fgetxattr". macOS: fgetxattr(fd, name, value, size, 0, 0). FreeBSD:
// extattr_get_fd in the namespace of the name's prefix. ACLs are no
// extended attributes on either: "system.posix_acl_access" fails with
// ENOATTR, and the converted file keeps its other attributes.
ssize_t GetXattr(int fd, const char* name, void* value, size_t size) {
  return ::fgetxattr(fd, name, value, size);
}

// "fsetxattr", making or replacing. macOS: fsetxattr(fd, name, value, size,
// 0, 0). FreeBSD: extattr_set_fd in the namespace of the name's prefix.
int SetXattr(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}

// "sync_file_range". FreeBSD, macOS: none; a no-op that returns 0. The
// kernel writes the pages out in its own time, and the fsync at the close
// still makes the file durable before it takes the old file's place.
int SyncFileRange(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}

// "posix_fadvise". FreeBSD: the same call. macOS: none; a no-op that
// returns 0 (the cache is only a hint).
int Fadvise(int fd, off_t offset, off_t size, int advice) {
  const int error = ::posix_fadvise(fd, offset, size, advice);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// "F_SETLEASE". FreeBSD, macOS: no leases; fail with EINVAL, as a file
// system without leases does: whether another process has the file open
// is then unknown, and the survey says so.
int SetLease(int fd, int type) { return ::fcntl(fd, F_SETLEASE, type); }

// "FICLONE". FreeBSD: none; fail with EOPNOTSUPP. macOS: none for a file
// that is already made (fclonefileat makes its own); fail with
// EOPNOTSUPP. The backup then copies.
int CloneFile(int to, int from) { return ::ioctl(to, FICLONE, from); }

// "copy_file_range". FreeBSD: the same call (13.0 on). macOS: none; fail
// with ENOSYS, and the backup copies with pread and pwrite.
ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size, unsigned int flags) {
  return ::copy_file_range(from, fromOffset, to, toOffset, size, flags);
}

// "pipe2" O_CLOEXEC | O_NONBLOCK. FreeBSD: the same call. macOS: pipe, then
// fcntl F_SETFD FD_CLOEXEC and F_SETFL O_NONBLOCK on both ends.
int NonBlockingPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK); }

// "PR_SET_DUMPABLE". FreeBSD, macOS: none; a no-op that returns 0: the
// core file size limit of 0 set beside it already keeps a core file away.
int SetDumpable(int dumpable) { return ::prctl(PR_SET_DUMPABLE, dumpable, 0, 0, 0); }

// "mincore". FreeBSD, macOS: the same call, its vector given as char*
// (bit 0 is MINCORE_INCORE there). Linux answers for a file only where the
// account owns it or may write it; else it says that every page is held.
int Mincore(void* address, size_t length, unsigned char* held) { return ::mincore(address, length, held); }

}  // namespace host::host_calls
