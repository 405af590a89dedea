#include "host_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../io_result.h"
#include "dos_errors.h"
#include "dos_path.h"
#include "posix_calls.h"

namespace host {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealLstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int RealRenameNoReplace(const char* oldPath, const char* newPath) {
  if (renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace flag: a new link fails when the
  // name exists, so nothing is ever replaced.
  if (link(oldPath, newPath) != 0) return -1;
  return unlink(oldPath);
}

#ifdef __linux__
int RealSyncFileRange(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}
#else
constexpr unsigned int SYNC_FILE_RANGE_WAIT_BEFORE = 1;
constexpr unsigned int SYNC_FILE_RANGE_WRITE = 2;
constexpr unsigned int SYNC_FILE_RANGE_WAIT_AFTER = 4;
int RealSyncFileRange(int, off_t, off_t, unsigned int) { return 0; }
#endif
int RealFadvise(int fd, off_t offset, off_t size, int advice) {
  const int error = ::posix_fadvise(fd, offset, size, advice);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

constexpr PosixCalls kRealCalls = {
    RealOpen, ::close,  ::pread,  ::pwrite, ::lseek, RealFstat, RealLstat, ::fsync,
    ::unlink, RealRenameNoReplace, ::fchmod, ::fchown, RealSyncFileRange, RealFadvise,
};

// A file that this run erased, so that the file renamed onto its path can
// take its place as it was.
struct ErasedFile {
  std::string path;
  std::string directory;
  mode_t mode;
  uid_t owner;
  gid_t group;
};
std::vector<ErasedFile> erasedFiles;

Outcome Failure(int code, int hostError = 0) { return Outcome{code, hostError}; }

Outcome HostFailure(FileStep step) {
  const int error = errno;
  return Outcome{DosCodeForHostError(error, step), error};
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
Outcome Adopt(int fd, const HostPath& where, bool writing, FileHandle& file) {
  struct stat info;
  if (posixCalls.fstat(fd, &info) != 0) {
    const Outcome failure = HostFailure(FileStep::kOpen);
    posixCalls.close(fd);
    return failure;
  }
  if (!S_ISREG(info.st_mode) || (writing && !IsWritableByOwner(info))) {
    posixCalls.close(fd);
    return Failure(io_code::kAccessDenied);
  }
  file.descriptor = fd;
  file.hostPath = where.path;
  file.written = false;
  return Outcome{};
}

// Gives the file at `path` the permission bits and, as root, the owner of
// the file it takes the place of.
Outcome TakeOverAttributes(const std::string& path, const ErasedFile& erased) {
  const int fd = posixCalls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return HostFailure(FileStep::kRename);
  Outcome outcome;
  if (geteuid() == 0 && posixCalls.fchown(fd, erased.owner, erased.group) != 0) {
    outcome = HostFailure(FileStep::kRename);
  }
  // After the owner: a change of owner clears the set-id bits.
  if (outcome.ok() && posixCalls.fchmod(fd, erased.mode) != 0) {
    outcome = HostFailure(FileStep::kRename);
  }
  posixCalls.close(fd);
  return outcome;
}

}  // namespace

PosixCalls posixCalls = kRealCalls;

const PosixCalls& RealPosixCalls() { return kRealCalls; }

Outcome OpenFile(std::string_view dosPath, OpenMode mode, FileHandle& file) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(io_code::kPathNotFound);
  const bool writing = mode != OpenMode::kReadOnly;
  const bool noLink = mode == OpenMode::kReadWriteNoLink;
  const int flags = (writing ? O_RDWR : O_RDONLY) | (noLink ? O_NOFOLLOW : 0) | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.path.c_str(), flags, 0);
  if (fd < 0) {
    if (noLink && errno == ELOOP) return Failure(io_code::kAccessDenied, ELOOP);
    return HostFailure(FileStep::kOpen);
  }
  return Adopt(fd, where, writing, file);
}

Outcome CreateFile(std::string_view dosPath, FileHandle& file) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(io_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(where.path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || !IsWritableByOwner(info)) {
      return Failure(io_code::kAccessDenied);
    }
  }
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return Failure(io_code::kAccessDenied, ELOOP);  // a link
    return HostFailure(FileStep::kCreate);
  }
  const Outcome outcome = Adopt(fd, where, true, file);
  if (outcome.ok()) file.written = true;
  return outcome;
}

Outcome ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size,
               std::size_t& got) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  got = 0;
  while (got < size) {
    const ssize_t read = posixCalls.pread(file.descriptor, bytes + got, size - got,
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
    const ssize_t put = posixCalls.pwrite(file.descriptor, bytes + done, size - done,
                                          static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return HostFailure(FileStep::kWrite);
    }
    if (put == 0) return Failure(io_code::kDiskWrite);
    done += static_cast<std::size_t>(put);
  }
  return Outcome{};
}

void StartWriteOut(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  posixCalls.syncFileRange(file.descriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                           SYNC_FILE_RANGE_WRITE);
}

void ReleaseWritten(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  // The wait takes a failure of the write-out for itself: fsync would no
  // longer report it, so the handle keeps it for CloseFile.
  if (posixCalls.syncFileRange(file.descriptor, static_cast<off_t>(offset),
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
  posixCalls.fadvise(file.descriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                     POSIX_FADV_DONTNEED);
}

void ReleaseRead(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  posixCalls.fadvise(file.descriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                     POSIX_FADV_DONTNEED);
}

Outcome SeekTo(FileHandle& file, std::uint64_t offset) {
  if (posixCalls.lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return HostFailure(FileStep::kSeek);
  }
  return Outcome{};
}

Outcome FileSize(FileHandle& file, std::uint64_t& size) {
  struct stat info;
  if (posixCalls.fstat(file.descriptor, &info) != 0) return HostFailure(FileStep::kSize);
  size = static_cast<std::uint64_t>(info.st_size);
  return Outcome{};
}

Outcome CloseFile(FileHandle& file) {
  Outcome outcome;
  if (file.written && posixCalls.fsync(file.descriptor) != 0) {
    outcome = HostFailure(FileStep::kClose);
  } else if (file.writeOutError != 0) {
    outcome = Failure(DosCodeForHostError(file.writeOutError, FileStep::kClose),
                      file.writeOutError);
  }
  if (posixCalls.close(file.descriptor) != 0 && outcome.ok()) {
    outcome = HostFailure(FileStep::kClose);
  }
  if (file.written && outcome.ok()) {
    const std::size_t slash = file.hostPath.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : file.hostPath.substr(0, slash));
    outcome = SyncDirectory(directory, FileStep::kClose);
  }
  file.descriptor = -1;
  file.written = false;
  file.writeOutError = 0;
  return outcome;
}

Outcome EraseFile(std::string_view dosPath) {
  const HostPath where = ResolveDosPath(dosPath);
  if (!where.directoryFound) return Failure(io_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(where.path.c_str(), &info) != 0) return HostFailure(FileStep::kErase);
  if (S_ISDIR(info.st_mode)) return Failure(io_code::kAccessDenied);
  if (S_ISREG(info.st_mode) && !IsWritableByOwner(info)) {
    return Failure(io_code::kAccessDenied);
  }
  if (posixCalls.unlink(where.path.c_str()) != 0) return HostFailure(FileStep::kErase);
  if (S_ISREG(info.st_mode)) {
    erasedFiles.push_back(ErasedFile{where.path, where.directory, info.st_mode & 07777,
                                     info.st_uid, info.st_gid});
  }
  return Outcome{};
}

Outcome RenameFile(std::string_view oldDosPath, std::string_view newDosPath) {
  const HostPath from = ResolveDosPath(oldDosPath);
  if (!from.directoryFound) return Failure(io_code::kPathNotFound);
  struct stat info;
  if (posixCalls.lstat(from.path.c_str(), &info) != 0) return HostFailure(FileStep::kRename);
  const HostPath to = ResolveDosPath(newDosPath);
  if (!to.directoryFound) return Failure(io_code::kPathNotFound);

  std::string target = to.path;
  auto erased = erasedFiles.begin();
  while (erased != erasedFiles.end() &&
         (erased->directory != to.directory ||
          !SameNameIgnoringCase(BaseName(erased->path), BaseName(to.path)))) {
    ++erased;
  }
  if (erased != erasedFiles.end()) {
    if (S_ISREG(info.st_mode)) {
      const Outcome taken = TakeOverAttributes(from.path, *erased);
      if (!taken.ok()) return taken;
    }
    target = erased->path;
  }

  if (posixCalls.renameNoReplace(from.path.c_str(), target.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  if (erased != erasedFiles.end()) erasedFiles.erase(erased);
  Outcome outcome = SyncDirectory(to.directory, FileStep::kRename);
  if (outcome.ok() && from.directory != to.directory) {
    outcome = SyncDirectory(from.directory, FileStep::kRename);
  }
  return outcome;
}

}  // namespace host
