// The system calls behind the POSIX host layer, in one table of named
// entries that tests and ports replace: a test makes a call fail where the
// machine cannot make it fail, and a host puts its own call where Linux has
// one of its own. Every entry is named after the host's call it stands for
// ("openat", "renameat2", "sync_file_range"); an entry for one operation of
// a call that does many (fcntl, ioctl, prctl) after that operation
// ("F_SETLEASE", "FICLONE", "PR_SET_DUMPABLE"). Every call on a name takes
// the open directory that holds it.
//
// The portable entries are real in posix_calls-posix.cpp; the calls that
// each host makes in its own way are real in that host's part
// (posix_calls-linux.cpp), whose comment at each says what a BSD or macOS
// port puts in its place.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <type_traits>

// Game files of any size: on a 32-bit host only the build's large-file
// support (cmake/LargeFilesAndTime64.cmake) lets these calls open and size a
// file of 2 GiB or more, which would otherwise fail with an overflow.
static_assert(sizeof(off_t) >= 8, "a 32-bit off_t: build with -D_FILE_OFFSET_BITS=64");

namespace host {

// One named entry: the call in use and the real one, both of `Signature`.
template <typename Signature>
struct SystemCall;

template <typename Result, typename... Arguments>
struct SystemCall<Result(Arguments...)> {
  using Function = Result(Arguments...);

  const char* name;
  Function* const real;
  Function* current = real;

  Result operator()(Arguments... arguments) const { return current(arguments...); }
};

// sync_file_range's flags, as Linux numbers them; a host without the call
// takes them as they are.
namespace write_out {
constexpr unsigned int kWaitBefore = 1;
constexpr unsigned int kStart = 2;
constexpr unsigned int kWaitAfter = 4;
}  // namespace write_out

struct PosixCalls {
  SystemCall<int(int directory, const char* name, int flags, mode_t mode)> open;  // "openat"
  SystemCall<int(int fd)> close;
  SystemCall<ssize_t(int fd, void* buffer, size_t size, off_t offset)> pread;
  SystemCall<ssize_t(int fd, const void* buffer, size_t size, off_t offset)> pwrite;
  SystemCall<off_t(int fd, off_t offset, int whence)> lseek;
  SystemCall<int(int fd, struct stat* info)> fstat;
  // "fstatat": AT_SYMLINK_NOFOLLOW in `flags` looks at a link itself.
  SystemCall<int(int directory, const char* name, struct stat* info, int flags)> statAt;
  SystemCall<int(int fd)> fsync;
  SystemCall<int(int directory, const char* name)> unlink;  // "unlinkat" of a file
  // "renameat2" with RENAME_NOREPLACE: fails with EEXIST where `to` is
  // there, and with EINVAL or ENOSYS where the file system or the host
  // cannot rename so; link and a plain rename then stand in for it.
  SystemCall<int(int fromDirectory, const char* from, int toDirectory, const char* to)> renameNoReplace;
  SystemCall<int(int fromDirectory, const char* from, int toDirectory, const char* to)> link;    // "linkat"
  SystemCall<int(int fromDirectory, const char* from, int toDirectory, const char* to)> rename;  // "renameat"
  SystemCall<int(int fd, mode_t mode)> fchmod;
  SystemCall<int(int fd, uid_t owner, gid_t group)> fchown;
  // Extended attributes (ACLs among them) of an open file, as Linux names
  // them ("user.x", "system.posix_acl_access"): "flistxattr" gives the
  // names, each ended by a NUL; "fgetxattr"; "fsetxattr", which makes or
  // replaces one. A size of 0 asks how many bytes the answer takes; ERANGE
  // says that the buffer is too small; an attribute or a file system
  // without them fails with ENODATA (ENOATTR), ENOTSUP or EOPNOTSUPP.
  SystemCall<ssize_t(int fd, char* names, size_t size)> listXattrs;
  SystemCall<ssize_t(int fd, const char* name, void* value, size_t size)> getXattr;
  SystemCall<int(int fd, const char* name, const void* value, size_t size)> setXattr;
  // Cache hints. "sync_file_range", with the flags of write_out: starts the
  // write-out of a range, or waits for it (0 where the host has no such
  // call). "posix_fadvise", its error in errno as the other calls have it.
  SystemCall<int(int fd, off_t offset, off_t size, unsigned int flags)> syncFileRange;
  SystemCall<int(int fd, off_t offset, off_t size, int advice)> fadvise;
  // "F_SETLEASE": a lease of `type` (F_WRLCK, F_UNLCK) on an open file;
  // EAGAIN or EBUSY while another descriptor has the file open.
  SystemCall<int(int fd, int type)> setLease;
  // The backup's copies. "FICLONE": `to` shares the blocks of `from`.
  // "copy_file_range": copies within the kernel; EXDEV, ENOSYS, EINVAL,
  // EOPNOTSUPP, EBADF or ETXTBSY where this pair of files cannot.
  SystemCall<int(int to, int from)> cloneFile;
  SystemCall<ssize_t(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size, unsigned int flags)>
      copyFileRange;
  // The terminal's signals. "pipe2": a pipe whose ends have O_CLOEXEC and
  // O_NONBLOCK. "PR_SET_DUMPABLE" 0: no core file of this process.
  SystemCall<int(int ends[2])> nonBlockingPipe;
  SystemCall<int(int dumpable)> setDumpable;
  // What the cache holds of a file, for reads that release only what they
  // brought in (page_cache.h). "mmap" of a file, read-only, and "munmap";
  // "mincore" of such a mapping: one byte a page, bit 0 set where the
  // page is in the cache.
  SystemCall<void*(void* address, size_t length, int protection, int flags, int fd, off_t offset)> mmap;
  SystemCall<int(void* address, size_t length)> munmap;
  SystemCall<int(void* address, size_t length, unsigned char* held)> mincore;

  // Visits every entry, in the order above.
  template <typename Visit>
  constexpr void ForEach(Visit&& visit) {
    visit(open);
    visit(close);
    visit(pread);
    visit(pwrite);
    visit(lseek);
    visit(fstat);
    visit(statAt);
    visit(fsync);
    visit(unlink);
    visit(renameNoReplace);
    visit(link);
    visit(rename);
    visit(fchmod);
    visit(fchown);
    visit(listXattrs);
    visit(getXattr);
    visit(setXattr);
    visit(syncFileRange);
    visit(fadvise);
    visit(setLease);
    visit(cloneFile);
    visit(copyFileRange);
    visit(nonBlockingPipe);
    visit(setDumpable);
    visit(mmap);
    visit(munmap);
    visit(mincore);
  }
};

// The real calls that each host makes in its own way: its part defines
// them (posix_calls-linux.cpp), each with what a BSD or macOS port puts in
// its place.
namespace host_calls {
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to);
ssize_t ListXattrs(int fd, char* names, size_t size);
ssize_t GetXattr(int fd, const char* name, void* value, size_t size);
int SetXattr(int fd, const char* name, const void* value, size_t size);
int SyncFileRange(int fd, off_t offset, off_t size, unsigned int flags);
int Fadvise(int fd, off_t offset, off_t size, int advice);
int SetLease(int fd, int type);
int CloneFile(int to, int from);
ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size, unsigned int flags);
int NonBlockingPipe(int ends[2]);
int SetDumpable(int dumpable);
int Mincore(void* address, size_t length, unsigned char* held);
}  // namespace host_calls

// The calls in use; they start as the real ones, before any code runs.
extern PosixCalls posixCalls;

// The real calls, for a replacement that hands a call on to the host.
const PosixCalls& RealPosixCalls();

// Replaces the call named `name` ("renameat2") with `replacement`, which
// must have the entry's type; false, with nothing changed, where no entry
// has that name or its type differs. A lambda without captures is taken as
// its function.
template <typename Result, typename... Arguments>
bool SetSystemCall(std::string_view name, Result (*replacement)(Arguments...)) {
  bool set = false;
  posixCalls.ForEach([&](auto& call) {
    using Function = typename std::remove_reference_t<decltype(call)>::Function;
    if constexpr (std::is_same_v<Function, Result(Arguments...)>) {
      if (name == call.name) {
        call.current = replacement;
        set = true;
      }
    }
  });
  return set;
}
template <typename Lambda>
requires requires(Lambda lambda) { +lambda; }
bool SetSystemCall(std::string_view name, Lambda replacement) { return SetSystemCall(name, +replacement); }

// The call in use under `name`, of the type `Function` (ssize_t(int, char*,
// size_t)); nullptr where no entry of that name has that type.
template <typename Function>
Function* GetSystemCall(std::string_view name) {
  Function* found = nullptr;
  posixCalls.ForEach([&](auto& call) {
    using Entry = typename std::remove_reference_t<decltype(call)>::Function;
    if constexpr (std::is_same_v<Entry, Function>) {
      if (name == call.name) found = call.current;
    }
  });
  return found;
}

// Puts every real call back.
void ResetSystemCalls();

}  // namespace host
