// The table of system calls: its portable entries, and the calls by name.
#include "posix_calls.h"

#include <array>
#include <string_view>

#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

namespace host {
namespace {

int RealOpen(int directory, const char* name, int flags, mode_t mode) {
  return ::openat(directory, name, flags, mode);
}
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int RealStatAt(int directory, const char* name, struct stat* info, int flags) {
  return ::fstatat(directory, name, info, flags);
}
int RealUnlink(int directory, const char* name) { return ::unlinkat(directory, name, 0); }
int RealLink(int fromDirectory, const char* from, int toDirectory, const char* to) {
  return ::linkat(fromDirectory, from, toDirectory, to, 0);
}
int RealRename(int fromDirectory, const char* from, int toDirectory, const char* to) {
  return ::renameat(fromDirectory, from, toDirectory, to);
}

constexpr PosixCalls kRealCalls = {
    {"openat", RealOpen},
    {"close", ::close},
    {"pread", ::pread},
    {"pwrite", ::pwrite},
    {"lseek", ::lseek},
    {"fstat", RealFstat},
    {"fstatat", RealStatAt},
    {"fsync", ::fsync},
    {"unlinkat", RealUnlink},
    {"renameat2", host_calls::RenameNoReplace},
    {"linkat", RealLink},
    {"renameat", RealRename},
    {"fchmod", ::fchmod},
    {"fchown", ::fchown},
    {"flistxattr", host_calls::ListXattrs},
    {"fgetxattr", host_calls::GetXattr},
    {"fsetxattr", host_calls::SetXattr},
    {"sync_file_range", host_calls::SyncFileRange},
    {"posix_fadvise", host_calls::Fadvise},
    {"F_SETLEASE", host_calls::SetLease},
    {"FICLONE", host_calls::CloneFile},
    {"copy_file_range", host_calls::CopyFileRange},
    {"pipe2", host_calls::NonBlockingPipe},
    {"PR_SET_DUMPABLE", host_calls::SetDumpable},
    {"mmap", ::mmap},
    {"munmap", ::munmap},
    {"mincore", host_calls::Mincore},
};

// Every entry is visited: one that ForEach left out would be found by no
// name and never reset.
constexpr std::size_t Visited() {
  PosixCalls calls = kRealCalls;
  std::size_t count = 0;
  calls.ForEach([&](auto&) { ++count; });
  return count;
}
static_assert(Visited() * sizeof(SystemCall<int(int)>) == sizeof(PosixCalls),
              "PosixCalls::ForEach visits every entry");

// And each once, under a name of its own: one visited twice in place of
// another would count the same.
constexpr bool NamesDistinct() {
  PosixCalls calls = kRealCalls;
  std::array<std::string_view, Visited()> names{};
  std::size_t count = 0;
  calls.ForEach([&](auto& call) { names[count++] = call.name; });
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}
static_assert(NamesDistinct(), "PosixCalls::ForEach visits each entry once, and each has a name of its own");

}  // namespace

// Constant-initialised, so that the test programs that replace calls from
// a static initialiser of another file find the table filled.
constinit PosixCalls posixCalls = kRealCalls;

const PosixCalls& RealPosixCalls() { return kRealCalls; }

void ResetSystemCalls() {
  posixCalls.ForEach([](auto& call) { call.current = call.real; });
}

}  // namespace host
