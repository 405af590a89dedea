#include "host_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <optional>
#include <set>
#include <vector>

#include "dos_codes.h"
#include "diagnostics.h"
#include "dos_errors.h"
#include "dos_path.h"
#include "erased_files.h"
#include "host_error_text.h"
#include "posix_calls.h"

namespace host {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealLstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int RealStat(const char* path, struct stat* info) { return ::stat(path, info); }
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int RealRenameNoReplace(const char* oldPath, const char* newPath) {
  return renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE);
}

// This layer is Linux's: renameat2 and sync_file_range are its own calls.
int RealSyncFileRange(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}
int RealFadvise(int fd, off_t offset, off_t size, int advice) {
  const int error = ::posix_fadvise(fd, offset, size, advice);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

constexpr PosixCalls kRealCalls = {
    RealOpen,  ::close,   ::pread,  ::pwrite,          ::lseek,     RealFstat,
    RealLstat, RealStat,  ::fsync,  ::unlink,          RealRenameNoReplace,
    ::link,    ::rename,  ::fchmod, ::fchown,          RealSyncFileRange, RealFadvise,
};

// The file being converted: the last file opened for reading and writing
// that is not a temporary file, as it was when it was opened.
struct ConvertedFile {
  std::string path;
  uid_t owner;
  gid_t group;
  mode_t mode;
};
std::optional<ConvertedFile> convertedFile;

// What could not be kept, already said: "<temporary path>|<what>".
std::set<std::string> reportedLosses;

Outcome Failure(int code, int hostError = 0) { return Outcome{code, hostError}; }

int Fd(const FileHandle& file) { return static_cast<int>(file.native); }

Outcome HostFailure(FileStep step) {
  const int error = errno;
  return Outcome{DosCodeForHostError(error, step), error};
}

bool IsWritableByOwner(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

Outcome SyncDirectory(const std::string& directory, FileStep step) {
  const int fd = posixCalls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return HostFailure(step);
  Outcome outcome;
  if (posixCalls.fsync(fd) != 0) outcome = HostFailure(step);
  posixCalls.close(fd);
  return outcome;
}

// Takes an opened descriptor as the handle of a regular file, or refuses it.
// `info` is what was opened.
Outcome Adopt(int fd, const HostPath& where, bool writing, FileHandle& file,
              struct stat& info) {
  if (posixCalls.fstat(fd, &info) != 0) {
    const Outcome failure = HostFailure(FileStep::kOpen);
    posixCalls.close(fd);
    return failure;
  }
  if (!S_ISREG(info.st_mode) || (writing && !IsWritableByOwner(info))) {
    posixCalls.close(fd);
    return Failure(dos_code::kAccessDenied);
  }
  file.native = fd;
  file.hostPath = where.path;
  file.written = false;
  file.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                               static_cast<std::uint64_t>(info.st_ino), true};
  return Outcome{};
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The failures that mean the host or the file system cannot keep an owner,
// a group or permission bits, rather than that the disk failed.
bool CannotKeep(int error) {
  return error == EPERM || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// One line on standard error for what a temporary file could not keep.
void ReportLoss(const FileHandle& file, const std::string& what, int error) {
  if (!reportedLosses.insert(file.hostPath + "|" + what).second) return;
  WriteDiagnostic(file.hostPath + " cannot keep " + what + " of " + convertedFile->path +
                  " (" + HostErrorText(error) + "); the conversion goes on");
}

// Gives the temporary file the owner, group and permission bits of the file
// being converted beside it. A change that the host or the file system
// refuses is reported and left; any other failure fails the close.
Outcome KeepAttributes(FileHandle& file) {
  if (!convertedFile || DirectoryOf(convertedFile->path) != DirectoryOf(file.hostPath)) return Outcome{};
  struct stat now;
  if (posixCalls.fstat(Fd(file), &now) != 0) return HostFailure(FileStep::kClose);
  const ConvertedFile& model = *convertedFile;
  // The group on its own first: a member of the group may give it, while
  // only root may give the owner.
  const auto change = [&](bool needed, uid_t owner, gid_t group, const std::string& what) {
    if (!needed || posixCalls.fchown(Fd(file), owner, group) == 0) return Outcome{};
    if (!CannotKeep(errno)) return HostFailure(FileStep::kClose);
    ReportLoss(file, what, errno);
    return Outcome{};
  };
  Outcome outcome = change(now.st_gid != model.group, static_cast<uid_t>(-1), model.group,
                           "the group (gid " + std::to_string(model.group) + ")");
  if (outcome.ok()) {
    outcome = change(now.st_uid != model.owner, model.owner, static_cast<gid_t>(-1),
                     "the owner (uid " + std::to_string(model.owner) + ")");
  }
  if (!outcome.ok()) return outcome;
  // After the owner and group: a change of them clears the set-id bits.
  if (posixCalls.fstat(Fd(file), &now) != 0) return HostFailure(FileStep::kClose);
  if ((now.st_mode & 07777) != model.mode && posixCalls.fchmod(Fd(file), model.mode) != 0) {
    if (!CannotKeep(errno)) return HostFailure(FileStep::kClose);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(model.mode));
    ReportLoss(file, std::string("the permission bits (") + octal + ")", errno);
  }
  return Outcome{};
}

// A rename that never replaces a file. Where the file system has no
// no-replace flag, a new link fails when the name exists; where it has no
// links either (FAT, exFAT), a plain rename onto a name that is free: the
// game directory is this run's alone under the game lock, so nothing can
// take the name in between.
int RenameNoReplace(const char* from, const char* to) {
  if (posixCalls.renameNoReplace(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (posixCalls.link(from, to) == 0) return posixCalls.unlink(from);
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat info;
  if (posixCalls.lstat(to, &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return posixCalls.rename(from, to);
}

}  // namespace

PosixCalls posixCalls = kRealCalls;

const PosixCalls& RealPosixCalls() { return kRealCalls; }

Outcome OpenFile(std::string_view dosPath, OpenMode mode, FileHandle& file) {
  const bool writing = mode != OpenMode::kReadOnly;
  const bool noLink = mode == OpenMode::kReadWriteNoLink;
  if (mode == OpenMode::kReadWrite) convertedFile.reset();
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const int flags = (writing ? O_RDWR : O_RDONLY) | (noLink ? O_NOFOLLOW : 0) | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.path.c_str(), flags, 0);
  if (fd < 0) {
    if (noLink && errno == ELOOP) return Failure(dos_code::kAccessDenied, ELOOP);
    return HostFailure(FileStep::kOpen);
  }
  struct stat info;
  const Outcome outcome = Adopt(fd, where, writing, file, info);
  if (!outcome.ok()) return outcome;
  file.temporary = noLink;
  if (mode == OpenMode::kReadWrite) {
    convertedFile = ConvertedFile{where.path, info.st_uid, info.st_gid, info.st_mode & 07777};
  }
  return outcome;
}

Outcome CreateFile(std::string_view dosPath, FileHandle& file) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(where.path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || !IsWritableByOwner(info)) {
      return Failure(dos_code::kAccessDenied);
    }
  }
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return Failure(dos_code::kAccessDenied, ELOOP);  // a link
    return HostFailure(FileStep::kCreate);
  }
  const Outcome outcome = Adopt(fd, where, true, file, info);
  if (outcome.ok()) {
    file.written = true;
    file.temporary = true;
  }
  return outcome;
}

Outcome ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size,
               std::size_t& got) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  got = 0;
  while (got < size) {
    const ssize_t read = posixCalls.pread(Fd(file), bytes + got, size - got,
                                          static_cast<off_t>(offset + got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return HostFailure(FileStep::kRead);
    }
    if (read == 0) break;  // the end of the file
    got += static_cast<std::size_t>(read);
  }
  return Outcome{};
}

Outcome WriteAt(FileHandle& file, std::uint64_t offset, const void* buffer,
                std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  file.written = true;
  while (done < size) {
    const ssize_t put = posixCalls.pwrite(Fd(file), bytes + done, size - done,
                                          static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return HostFailure(FileStep::kWrite);
    }
    if (put == 0) return Failure(dos_code::kDiskWrite);
    done += static_cast<std::size_t>(put);
  }
  return Outcome{};
}

void StartWriteOut(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  posixCalls.syncFileRange(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                           SYNC_FILE_RANGE_WRITE);
}

void ReleaseWritten(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  // The wait takes a failure of the write-out for itself: fsync would no
  // longer report it, so the handle keeps it for CloseFile.
  if (posixCalls.syncFileRange(Fd(file), static_cast<off_t>(offset),
                               static_cast<off_t>(size),
                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                   SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    // A wait cut short, or a file system that cannot do it, has lost nothing.
    const bool lostNothing = errno == EINTR || errno == EINVAL || errno == ESPIPE || errno == ENOSYS;
    if (!lostNothing && file.writeOutError == 0) {
      file.writeOutError = errno;
    }
    return;
  }
  posixCalls.fadvise(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                     POSIX_FADV_DONTNEED);
}

void ReleaseRead(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  posixCalls.fadvise(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                     POSIX_FADV_DONTNEED);
}

Outcome SeekTo(FileHandle& file, std::uint64_t offset) {
  if (posixCalls.lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return HostFailure(FileStep::kSeek);
  }
  return Outcome{};
}

Outcome FileSize(FileHandle& file, std::uint64_t& size) {
  struct stat info;
  if (posixCalls.fstat(Fd(file), &info) != 0) return HostFailure(FileStep::kSize);
  size = static_cast<std::uint64_t>(info.st_size);
  return Outcome{};
}

Outcome FreeSpace(std::string_view dosDirectory, std::uint64_t& bytes) {
  const HostPath where = ResolveDosPath(dosDirectory);
  struct statvfs info;
  if (!where.directoryFound || statvfs(where.path.c_str(), &info) != 0) {
    return HostFailure(FileStep::kSize);
  }
  bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  return Outcome{};
}

bool DirectoryWritable(std::string_view dosDirectory) {
  const HostPath where = ResolveDosPath(dosDirectory);
  return where.directoryFound && access(where.path.c_str(), W_OK | X_OK) == 0;
}

Outcome SizeAt(std::string_view dosPath, std::uint64_t& size) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info;
  if (posixCalls.stat(where.path.c_str(), &info) != 0) return HostFailure(FileStep::kSize);
  if (!S_ISREG(info.st_mode)) return Failure(dos_code::kAccessDenied);
  size = static_cast<std::uint64_t>(info.st_size);
  return Outcome{};
}

Outcome CloseFile(FileHandle& file) {
  Outcome outcome;
  if (file.written && file.temporary) outcome = KeepAttributes(file);
  if (outcome.ok() && file.written && posixCalls.fsync(Fd(file)) != 0) {
    outcome = HostFailure(FileStep::kClose);
  } else if (outcome.ok() && file.writeOutError != 0) {
    outcome = Failure(DosCodeForHostError(file.writeOutError, FileStep::kClose),
                      file.writeOutError);
  }
  if (posixCalls.close(Fd(file)) != 0 && outcome.ok()) {
    outcome = HostFailure(FileStep::kClose);
  }
  if (file.written && outcome.ok()) {
    outcome = SyncDirectory(DirectoryOf(file.hostPath), FileStep::kClose);
  }
  file.native = FileHandle::kClosed;
  file.written = false;
  file.temporary = false;
  file.writeOutError = 0;
  return outcome;
}

Outcome EraseFile(std::string_view dosPath, const FileIdentity* expected) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(where.path.c_str(), &info) != 0) return HostFailure(FileStep::kErase);
  if (S_ISDIR(info.st_mode)) return Failure(dos_code::kAccessDenied);
  if (S_ISREG(info.st_mode) && !IsWritableByOwner(info)) {
    return Failure(dos_code::kAccessDenied);
  }
  if (expected != nullptr && expected->known) {
    // The file the path leads to now (through a link, as the open went)
    // must be the one that was opened.
    struct stat now;
    if (posixCalls.stat(where.path.c_str(), &now) != 0) return HostFailure(FileStep::kErase);
    const FileIdentity found{static_cast<std::uint64_t>(now.st_dev),
                             static_cast<std::uint64_t>(now.st_ino), true};
    if (!(found == *expected)) return Failure(dos_code::kAccessDenied);
  }
  if (posixCalls.unlink(where.path.c_str()) != 0) return HostFailure(FileStep::kErase);
  if (S_ISREG(info.st_mode)) NoteErased(ErasedFile{where.path, where.directory, 0});
  return Outcome{};
}

Outcome RenameFile(std::string_view oldDosPath, std::string_view newDosPath) {
  const HostPath from = ResolveDosPath(oldDosPath);
  if (!from.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(from.path.c_str(), &info) != 0) return HostFailure(FileStep::kRename);
  const HostPath to = ResolveDosPath(newDosPath);
  if (!to.directoryFound) return Failure(dos_code::kPathNotFound);

  const ErasedFile* erased = FindErased(to);
  const std::string target = erased != nullptr ? erased->path : to.path;
  if (RenameNoReplace(from.path.c_str(), target.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  if (erased != nullptr) ForgetErased(erased);
  Outcome outcome = SyncDirectory(to.directory, FileStep::kRename);
  if (outcome.ok() && from.directory != to.directory) {
    outcome = SyncDirectory(from.directory, FileStep::kRename);
  }
  return outcome;
}

}  // namespace host
