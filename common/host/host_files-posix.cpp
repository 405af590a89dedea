// The file services on a POSIX host: every call that a host makes in its
// own way, and every call that tests make fail, goes through the table of
// system calls (posix_calls.h), whose host part holds the real ones.
#include "host_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <optional>
#include <utility>
#include <vector>

#include "directory_handles-posix.h"
#include "diagnostics.h"
#include "dos_codes.h"
#include "dos_errors.h"
#include "dos_path.h"
#include "erased_files.h"
#include "file_attributes-posix.h"
#include "kept_name.h"
#include "posix_calls.h"
#include "system.h"

namespace host {
namespace {

// The temporary files this run made, until one takes its old file's place.
// A replacement never leaves one holding the only copy of its records: the
// old file stays under its name, or under its kept name, until the
// temporary file stands under that name.
struct MadeFile {
  int directory;
  std::string name;
  std::string path;
  FileIdentity identity;
  // Its old file stepped aside under the kept name for it, and the name is
  // missing: the two of them are that file now, for a later run to put in
  // place, and neither is removed.
  bool oldFileAside = false;
};
std::vector<MadeFile> madeFiles;

Outcome Failure(int code, int hostError = 0) { return Outcome{code, hostError}; }

int Fd(const FileHandle& file) { return static_cast<int>(file.native); }

Outcome HostFailure(FileStep step) {
  const int error = errno;
  return Outcome{DosCodeForHostError(error, step), error};
}

bool IsWritableByOwner(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

Outcome SyncDirectory(int directory, FileStep step) {
  if (posixCalls.fsync(directory) != 0) return HostFailure(step);
  return Outcome{};
}

// The handle of a DOS directory ("DATA"), or -1 when it is not there.
int DirectoryHandle(std::string_view dosDirectory) {
  const PlacedPath placed = PlaceDosPath(std::string(dosDirectory) + "\\.");
  return placed.directoryFound ? placed.directory : -1;
}

// Takes an opened descriptor, whose status is `info`, as the handle of the
// regular file that was looked at before the open (`before`), or refuses it.
Outcome AdoptAsLooked(int fd, const PlacedPath& where, const struct stat& before, FileHandle& file,
                      const struct stat& info) {
  if (!S_ISREG(info.st_mode) || !(IdentityOf(info) == IdentityOf(before))) {
    posixCalls.close(fd);
    return Failure(dos_code::kAccessDenied);
  }
  file.native = fd;
  file.hostPath = where.path;
  file.directory = where.directory;
  file.written = false;
  file.made = false;
  if (!(IdentityOf(info) == file.identity)) file.syncOwed = false;  // owed by another file
  file.identity = IdentityOf(info);
  return Outcome{};
}

// The same, with the descriptor's status looked at first.
Outcome Adopt(int fd, const PlacedPath& where, const struct stat& before, FileHandle& file,
              struct stat& info) {
  if (posixCalls.fstat(fd, &info) != 0) {
    const Outcome failure = HostFailure(FileStep::kOpen);
    posixCalls.close(fd);
    return failure;
  }
  return AdoptAsLooked(fd, where, before, file, info);
}

// A rename that never replaces a file. Where the file system has no
// no-replace flag, a new link fails when the name exists; where it has no
// links either (FAT, exFAT), a plain rename onto a name that is free: the
// game directory is this run's alone under the game lock, so nothing can
// take the name in between.
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (posixCalls.renameNoReplace(fromDirectory, from, toDirectory, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (posixCalls.link(fromDirectory, from, toDirectory, to) == 0) {
    return posixCalls.unlink(fromDirectory, from);
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat info;
  if (posixCalls.statAt(toDirectory, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return posixCalls.rename(fromDirectory, from, toDirectory, to);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Outcome OpenFile(std::string_view dosPath, OpenMode mode, FileHandle& file, const FileIdentity* expected) {
  const bool writing = mode != OpenMode::kReadOnly;
  const bool noLink = mode == OpenMode::kReadWriteNoLink;
  if (mode == OpenMode::kReadWrite) ForgetConvertedFile();
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  // What stands at the path is looked at before it is opened: anything but
  // a regular file is never opened at all.
  struct stat before;
  if (posixCalls.statAt(where.directory, where.name.c_str(), &before, noLink ? AT_SYMLINK_NOFOLLOW : 0) !=
      0) {
    return HostFailure(FileStep::kOpen);
  }
  if (noLink && S_ISLNK(before.st_mode)) return Failure(dos_code::kAccessDenied, ELOOP);
  if (!S_ISREG(before.st_mode) || (writing && !IsWritableByOwner(before))) {
    return Failure(dos_code::kAccessDenied);
  }
  if (expected != nullptr && expected->known && !(IdentityOf(before) == *expected)) {
    return Failure(dos_code::kAccessDenied);
  }
  const int flags =
      (writing ? O_RDWR : O_RDONLY) | (noLink ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.directory, where.name.c_str(), flags, 0);
  if (fd < 0) {
    if (noLink && errno == ELOOP) return Failure(dos_code::kAccessDenied, ELOOP);
    return HostFailure(FileStep::kOpen);
  }
  struct stat info;
  const Outcome outcome = Adopt(fd, where, before, file, info);
  if (!outcome.ok()) return outcome;
  file.temporary = noLink;
  if (mode == OpenMode::kReadWrite) {
    NoteConvertedFile(fd, where.directory, where.path, info);
  }
  return outcome;
}

namespace {

// What a line calls an entry that is no file.
std::string WhatStands(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a link";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return S_ISREG(mode) ? "" : "a special file";
}

}  // namespace

bool HeldByAnotherProcess(const Outcome& outcome) {
  return outcome.hostError == EAGAIN || outcome.hostError == EWOULDBLOCK;
}

RecordFileLook OpenToLook(std::string_view dosPath, FileHandle& file) {
  using Kind = RecordFileLook::Kind;
  RecordFileLook look;
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) {
    if (where.directoryError != ENOENT && where.directoryError != ENOTDIR)
      look.directoryError = where.directoryError;
    return look;
  }
  struct stat before;
  if (posixCalls.statAt(where.directory, where.name.c_str(), &before, 0) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return look;
    look.kind = Kind::kCannotOpen;
    look.outcome = HostFailure(FileStep::kOpen);
    return look;
  }
  if (!S_ISREG(before.st_mode)) {
    look.kind = Kind::kNotAFile;
    look.outcome = Failure(dos_code::kAccessDenied);
    look.what = WhatStands(before.st_mode);
    return look;
  }
  const int fd =
      posixCalls.open(where.directory, where.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    look.outcome = HostFailure(FileStep::kOpen);
    look.kind = HeldByAnotherProcess(look.outcome) ? Kind::kInUse
                : error == ENOENT                  ? Kind::kMissing
                                                   : Kind::kCannotOpen;
    return look;
  }
  struct stat info;
  look.outcome = Adopt(fd, where, before, file, info);
  if (!look.outcome.ok()) {
    look.kind = Kind::kCannotOpen;  // another file took the name meanwhile
    return look;
  }
  file.temporary = false;
  look.kind = Kind::kFile;
  look.size = static_cast<std::uint64_t>(info.st_size);
  look.readOnly = !IsWritableByOwner(info);
  look.identity = IdentityOf(info);
  return look;
}

Outcome CreateFile(std::string_view dosPath, FileHandle& file) {
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const char* name = where.name.c_str();
  // Whatever stands at the path goes first, never followed; the new file
  // is then made by this run alone, or the create fails.
  struct stat info;
  if (posixCalls.statAt(where.directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) return Failure(dos_code::kAccessDenied, ELOOP);
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && !IsWritableByOwner(info))) {
      return Failure(dos_code::kAccessDenied);
    }
    if (posixCalls.unlink(where.directory, name) != 0 && errno != ENOENT) {
      return HostFailure(FileStep::kCreate);
    }
  }
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = posixCalls.open(where.directory, name, flags, 0600);
  if (fd < 0) return HostFailure(FileStep::kCreate);
  struct stat made;
  if (posixCalls.fstat(fd, &made) != 0) {
    const Outcome failure = HostFailure(FileStep::kCreate);
    posixCalls.close(fd);
    return failure;
  }
  // The status just taken is the new file's: its kind and identity, all that
  // the handle takes from it, cannot change while the descriptor is open.
  const Outcome outcome = AdoptAsLooked(fd, where, made, file, made);
  if (outcome.ok()) {
    file.written = true;
    file.temporary = true;
    file.made = true;
    madeFiles.push_back(MadeFile{where.directory, where.name, where.path, file.identity});
  }
  return outcome;
}

Outcome ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  got = 0;
  while (got < size) {
    const ssize_t read =
        posixCalls.pread(Fd(file), bytes + got, size - got, static_cast<off_t>(offset + got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return HostFailure(FileStep::kRead);
    }
    if (read == 0) break;  // the end of the file
    got += static_cast<std::size_t>(read);
  }
  return Outcome{};
}

Outcome WriteAt(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  // Set already when the write runs in the background: never stored there.
  if (!file.written) file.written = true;
  if (file.made) file.made = false;
  while (done < size) {
    const ssize_t put =
        posixCalls.pwrite(Fd(file), bytes + done, size - done, static_cast<off_t>(offset + done));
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
  posixCalls.syncFileRange(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size), write_out::kStart);
}

void ReleaseWritten(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  // The wait takes a failure of the write-out for itself: fsync would no
  // longer report it, so the handle keeps it for CloseFile.
  if (posixCalls.syncFileRange(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                               write_out::kWaitBefore | write_out::kStart | write_out::kWaitAfter) != 0) {
    // A wait cut short, or a file system that cannot do it, has lost nothing.
    const bool lostNothing = errno == EINTR || errno == EINVAL || errno == ESPIPE || errno == ENOSYS;
    if (!lostNothing && file.writeOutError == 0) {
      file.writeOutError = errno;
    }
    return;
  }
  posixCalls.fadvise(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
}

void ReleaseRead(FileHandle& file, std::uint64_t offset, std::uint64_t size) {
  posixCalls.fadvise(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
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

FreeRoom FreeSpace(std::string_view dosDirectory) {
  const int directory = DirectoryHandle(dosDirectory);
  if (directory < 0) return FreeRoom{Failure(dos_code::kPathNotFound)};
  struct statvfs info;
  if (fstatvfs(directory, &info) != 0) return FreeRoom{HostFailure(FileStep::kSize)};
  // A file system of no blocks at all tells nothing of its room.
  if (info.f_blocks == 0) return FreeRoom{};
  // Root may fill the blocks that the file system keeps back from others.
  const auto blocks = geteuid() == 0 ? info.f_bfree : info.f_bavail;
  return FreeRoom{Outcome{}, true, static_cast<std::uint64_t>(blocks) * info.f_frsize};
}

bool DirectoryWritable(std::string_view dosDirectory) {
  const int directory = DirectoryHandle(dosDirectory);
  return directory >= 0 && faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

Outcome CloseFile(FileHandle& file) {
  Outcome outcome;
  if (file.written && file.temporary) {
    if (const std::optional<int> error =
            KeepAttributes(Fd(file), static_cast<int>(file.directory), file.hostPath)) {
      outcome = Failure(DosCodeForHostError(*error, FileStep::kClose), *error);
    }
  }
  const bool closedAsMade = file.written && file.made;
  const bool syncs = (file.written && !file.made) || file.syncOwed;
  if (outcome.ok() && syncs && posixCalls.fsync(Fd(file)) != 0) {
    outcome = HostFailure(FileStep::kClose);
  } else if (outcome.ok() && file.writeOutError != 0) {
    outcome = Failure(DosCodeForHostError(file.writeOutError, FileStep::kClose), file.writeOutError);
  }
  if (posixCalls.close(Fd(file)) != 0 && outcome.ok()) {
    outcome = HostFailure(FileStep::kClose);
  }
  if (syncs && outcome.ok()) {
    outcome = SyncDirectory(static_cast<int>(file.directory), FileStep::kClose);
  }
  file.syncOwed = closedAsMade || (file.syncOwed && !(syncs && outcome.ok()));
  file.native = FileHandle::kClosed;
  file.written = false;
  file.temporary = false;
  file.made = false;
  file.writeOutError = 0;
  return outcome;
}

Outcome EraseFile(std::string_view dosPath, const FileIdentity* expected) {
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  const char* name = where.name.c_str();
  struct stat info;
  if (posixCalls.statAt(where.directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostFailure(FileStep::kErase);
  }
  if (S_ISDIR(info.st_mode)) return Failure(dos_code::kAccessDenied);
  if (S_ISREG(info.st_mode) && !IsWritableByOwner(info)) {
    return Failure(dos_code::kAccessDenied);
  }
  if (expected != nullptr && expected->known) {
    // The file the name leads to now (through a link, as the open went)
    // must be the one that was opened. It stays for the rename to replace.
    struct stat now;
    if (posixCalls.statAt(where.directory, name, &now, 0) != 0) {
      return HostFailure(FileStep::kErase);
    }
    if (!(IdentityOf(now) == *expected)) return Failure(dos_code::kAccessDenied);
    NoteErased(ErasedFile{where.path, where.directoryPath, 0, true, *expected});
    return Outcome{};
  }
  if (posixCalls.unlink(where.directory, name) != 0) return HostFailure(FileStep::kErase);
  if (S_ISREG(info.st_mode)) NoteErased(ErasedFile{where.path, where.directoryPath, 0, false, {}});
  return Outcome{};
}

namespace {

// The failures of a rename over a name that mean the file system cannot
// replace a name at all, rather than that this rename failed.
bool CannotReplace(int error) {
  return error == EEXIST || error == ENOTEMPTY || error == EPERM || error == EOPNOTSUPP || error == ENOSYS ||
         error == EINVAL;
}

// The rename of the last RenameFile, where only its directory's sync failed.
std::optional<UnsyncedRename> unsyncedRename;

// Syncs the directory that a rename put a name into, then the one it took
// the name from. A failure leaves the file under `newDosPath`, which is
// kept for the line of the failure.
Outcome SyncAfterRename(const PlacedPath& from, int toDirectory, std::string_view newDosPath) {
  Outcome outcome = SyncDirectory(toDirectory, FileStep::kRename);
  if (outcome.ok() && from.directory != toDirectory) {
    outcome = SyncDirectory(from.directory, FileStep::kRename);
  }
  if (!outcome.ok()) unsyncedRename = UnsyncedRename{std::string(newDosPath), outcome};
  return outcome;
}

// The bookkeeping once `from` (the file `renamed`) stands under its new
// name: the erased file is replaced, and a temporary file is one no more.
void Settle(const ErasedFile* erased, const FileIdentity& renamed) {
  if (erased != nullptr) ForgetErased(erased);
  std::erase_if(madeFiles, [&](const MadeFile& made) { return made.identity == renamed; });
}

// Where the file system cannot replace a name: the erased file `target`
// (in `to`) steps aside under its kept name, `from` is renamed onto the
// free name, and the kept file goes once that rename is durable. Each step
// that fails leaves what came before it: the old file under its name; the
// old file under its kept name and `from` whole under its own; or `from`
// under the name with the kept file beside it.
Outcome ReplaceBySteppingAside(const PlacedPath& from, const PlacedPath& to, std::string_view newDosPath,
                               const std::string& target, const ErasedFile* erased,
                               const FileIdentity& renamed) {
  const std::string kept = KeptName(target);
  if (kept == target) return Failure(dos_code::kAccessDenied, EEXIST);
  // Nothing may stand at the kept name in any spelling: no file is ever
  // replaced that this run did not erase.
  const PlacedPath keptPlace = PlaceDosPath(KeptPath(newDosPath));
  struct stat standing;
  if (posixCalls.statAt(to.directory, keptPlace.name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0) {
    return Failure(dos_code::kAccessDenied, EEXIST);
  }
  if (errno != ENOENT) return HostFailure(FileStep::kRename);
  if (RenameNoReplace(to.directory, target.c_str(), to.directory, kept.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  for (MadeFile& made : madeFiles) {
    if (made.identity == renamed) made.oldFileAside = true;
  }
  // The step aside is durable before the name takes another file.
  Outcome outcome = SyncDirectory(to.directory, FileStep::kRename);
  if (!outcome.ok()) return outcome;
  if (RenameNoReplace(from.directory, from.name.c_str(), to.directory, target.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  Settle(erased, renamed);
  outcome = SyncAfterRename(from, to.directory, newDosPath);
  // Until the new name is durable, the kept file is the old file's only
  // durable name: it stays.
  if (!outcome.ok()) return outcome;
  if (posixCalls.unlink(to.directory, kept.c_str()) != 0 && errno != ENOENT) {
    return HostFailure(FileStep::kRename);
  }
  return SyncDirectory(to.directory, FileStep::kRename);
}

// The replacement of the erased file `target` (in `to`) by `from`: in one
// step, once the file under the name is checked to be still the one the run
// erased; by stepping aside where the file system cannot replace a name.
Outcome Replace(const PlacedPath& from, const PlacedPath& to, std::string_view newDosPath,
                const std::string& target, const ErasedFile* erased, const FileIdentity& renamed) {
  struct stat now;
  if (posixCalls.statAt(to.directory, target.c_str(), &now, 0) != 0) return HostFailure(FileStep::kRename);
  if (!(IdentityOf(now) == erased->identity)) {
    // Another file stands there now: it is never replaced.
    return Failure(dos_code::kAccessDenied, EEXIST);
  }
  if (posixCalls.rename(from.directory, from.name.c_str(), to.directory, target.c_str()) == 0) {
    Settle(erased, renamed);
    return SyncAfterRename(from, to.directory, newDosPath);
  }
  if (!CannotReplace(errno)) return HostFailure(FileStep::kRename);
  return ReplaceBySteppingAside(from, to, newDosPath, target, erased, renamed);
}

}  // namespace

std::optional<UnsyncedRename> TakeUnsyncedRename() { return std::exchange(unsyncedRename, std::nullopt); }

Outcome RenameFile(std::string_view oldDosPath, std::string_view newDosPath, const FileIdentity* expected) {
  unsyncedRename.reset();
  const PlacedPath from = PlaceDosPath(oldDosPath);
  if (!from.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info;
  if (posixCalls.statAt(from.directory, from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostFailure(FileStep::kRename);
  }
  if (expected != nullptr && expected->known && !(IdentityOf(info) == *expected)) {
    return Failure(dos_code::kAccessDenied);
  }
  const PlacedPath to = PlaceDosPath(newDosPath);
  if (!to.directoryFound) return Failure(dos_code::kPathNotFound);

  const ErasedFile* erased = FindErased(HostPath{to.path, to.directoryPath, true});
  const std::string target = erased != nullptr ? BaseName(erased->path) : to.name;
  if (erased != nullptr && erased->pending) {
    return Replace(from, to, newDosPath, target, erased, IdentityOf(info));
  }
  if (RenameNoReplace(from.directory, from.name.c_str(), to.directory, target.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  Settle(erased, IdentityOf(info));
  return SyncAfterRename(from, to.directory, newDosPath);
}

Outcome PutLeftoverInPlace(std::string_view tmpDosPath, std::string_view dosPath,
                           std::string_view keptDosPath, bool* inPlace) {
  if (inPlace != nullptr) *inPlace = false;
  const PlacedPath from = PlaceDosPath(tmpDosPath);
  const PlacedPath to = PlaceDosPath(dosPath);
  const PlacedPath kept = PlaceDosPath(keptDosPath);
  if (!from.directoryFound || !to.directoryFound || !kept.directoryFound) {
    return Failure(dos_code::kPathNotFound);
  }
  struct stat info;
  if (posixCalls.statAt(from.directory, from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostFailure(FileStep::kRename);
  }
  if (!S_ISREG(info.st_mode)) return Failure(dos_code::kAccessDenied);
  // The name is missing in every spelling, or nothing is done.
  struct stat standing;
  if (posixCalls.statAt(to.directory, to.name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0) {
    return Failure(dos_code::kAccessDenied, EEXIST);
  }
  if (errno != ENOENT) return HostFailure(FileStep::kRename);
  // The kept file: the old file as it stepped aside (a link, where it was one).
  bool keptThere = false;
  if (posixCalls.statAt(kept.directory, kept.name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode)) return Failure(dos_code::kAccessDenied);
    keptThere = true;
  } else if (errno != ENOENT) {
    return HostFailure(FileStep::kRename);
  }
  const std::string name = keptThere ? NameBesideKept(kept.name, to.name) : to.name;
  if (RenameNoReplace(from.directory, from.name.c_str(), to.directory, name.c_str()) != 0) {
    return HostFailure(FileStep::kRename);
  }
  if (inPlace != nullptr) *inPlace = true;
  Settle(nullptr, IdentityOf(info));
  // Its caller says what became of it in its own line.
  const Outcome outcome = SyncAfterRename(from, to.directory, dosPath);
  unsyncedRename.reset();
  if (!outcome.ok() || !keptThere) return outcome;
  if (posixCalls.unlink(kept.directory, kept.name.c_str()) != 0 && errno != ENOENT) {
    return HostFailure(FileStep::kRename);
  }
  return SyncDirectory(kept.directory, FileStep::kRename);
}

namespace {

// Removes a temporary file this run made, while its path still leads to
// it, with one line on standard error.
void RemoveUnfinished(const MadeFile& made) {
  if (made.oldFileAside) return;
  struct stat info;
  if (posixCalls.statAt(made.directory, made.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(IdentityOf(info) == made.identity)) {
    return;  // gone, or another file stands there now: not this run's
  }
  if (posixCalls.unlink(made.directory, made.name.c_str()) == 0) {
    WriteDiagnostic(made.path + ", which this run made and could not finish, is removed");
  }
}

}  // namespace

void RemoveUnfinishedTemporaryFiles() {
  for (const MadeFile& made : madeFiles) RemoveUnfinished(made);
  madeFiles.clear();
}

void RemoveUnfinishedTemporaryFile(const FileIdentity& identity) {
  const auto made = std::find_if(madeFiles.begin(), madeFiles.end(),
                                 [&](const MadeFile& each) { return each.identity == identity; });
  if (made == madeFiles.end() || made->oldFileAside) return;
  RemoveUnfinished(*made);
  madeFiles.erase(made);
}

UseOfFile LookForOtherUsers(std::string_view dosPath) {
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) return UseOfFile{};
  const int fd =
      posixCalls.open(where.directory, where.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return UseOfFile{};
  struct stat info;
  if (posixCalls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    posixCalls.close(fd);
    return UseOfFile{};
  }
  // A write lease is granted only while no other descriptor of any process
  // has the file open; it is given back at once. Should the game open the
  // file meanwhile, the kernel tells the lease holder with SIGIO, which
  // would end this program: it is ignored for that moment.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGIO, &ignore, &saved);
  UseOfFile use;
  if (posixCalls.setLease(fd, F_WRLCK) == 0) {
    posixCalls.setLease(fd, F_UNLCK);
  } else if (errno == EAGAIN || errno == EBUSY) {
    use.use = FileUse::kInUse;
  } else {
    // No leases on this file system (EINVAL), or not for this account's
    // files (EACCES: only the owner, or a holder of CAP_LEASE, may).
    use = UseOfFile{FileUse::kUnknown, errno};
  }
  sigaction(SIGIO, &saved, nullptr);
  posixCalls.close(fd);
  return use;
}

StandingEntry LookAtEntry(std::string_view dosPath) {
  const PlacedPath where = PlaceDosPath(dosPath);
  StandingEntry entry;
  struct stat info;
  if (!where.directoryFound) return entry;
  if (posixCalls.statAt(where.directory, where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) entry.hostError = errno;
    return entry;
  }
  using Kind = StandingEntry::Kind;
  entry.kind = S_ISLNK(info.st_mode)     ? Kind::kLink
               : S_ISDIR(info.st_mode)   ? Kind::kDirectory
               : !S_ISREG(info.st_mode)  ? Kind::kOther
               : IsWritableByOwner(info) ? Kind::kFile
                                         : Kind::kReadOnlyFile;
  entry.name = where.name;
  entry.what = WhatStands(info.st_mode);
  entry.identity = IdentityOf(info);
  entry.links = static_cast<std::uint64_t>(info.st_nlink);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  // Its blocks go back to the disk with its last name.
  if (S_ISREG(info.st_mode) && info.st_nlink == 1)
    entry.freed = static_cast<std::uint64_t>(info.st_blocks) * 512;
  entry.owner = "uid " + std::to_string(info.st_uid);
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
  struct passwd account;
  struct passwd* found = nullptr;
  if (getpwuid_r(info.st_uid, &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    entry.owner += std::string(" (") + found->pw_name + ")";
  }
  return entry;
}

Outcome EraseAllowed(std::string_view dosPath) {
  const PlacedPath where = PlaceDosPath(dosPath);
  if (!where.directoryFound) return Failure(dos_code::kPathNotFound);
  struct stat info, directory;
  if (posixCalls.statAt(where.directory, where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostFailure(FileStep::kErase);
  }
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && !IsWritableByOwner(info))) {
    return Failure(dos_code::kAccessDenied);
  }
  // The directory decides: it must let this account remove entries, and a
  // sticky one only those of their owner.
  if (faccessat(where.directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return Failure(dos_code::kAccessDenied, errno);
  if (fstat(where.directory, &directory) != 0) return HostFailure(FileStep::kErase);
  const uid_t self = geteuid();
  if ((directory.st_mode & S_ISVTX) != 0 && self != 0 && self != info.st_uid && self != directory.st_uid) {
    return Failure(dos_code::kAccessDenied, EPERM);
  }
  return Outcome{};
}

bool DirectoryFound(std::string_view dosDirectory) { return DirectoryHandle(dosDirectory) >= 0; }

int DirectoryOpenError(std::string_view dosDirectory) {
  const PlacedPath placed = PlaceDosPath(std::string(dosDirectory) + "\\.");
  if (placed.directoryFound) return 0;
  return placed.directoryError == ENOENT || placed.directoryError == ENOTDIR ? 0 : placed.directoryError;
}

}  // namespace host
