// The backup on a POSIX host. The copy tries a reflink and a copy within
// the kernel through the table of system calls, where the host part gives
// them or says that they are not there, and copies with read and write
// otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup_copy.h"
#include "diagnostics.h"
#include "directory_handles-posix.h"
#include "dos_errors.h"
#include "posix_calls.h"
#include "system.h"

namespace host {
namespace {

// What the run made in DIR, in the order it made it.
struct MadeEntry {
  int directory;  // the handle of the directory that holds it
  std::string name;
  bool isDirectory;
};

// A directory made in DIR for a directory of the game, and the game's own
// directory it stands for.
struct MadeDirectory {
  std::string path;  // its host path below the game directory ("DATA")
  int fd;
  struct stat source;
};

struct Backup {
  bool asked = false;
  int parent = -1;     // the directory that holds DIR
  std::string name;    // DIR's entry in it
  std::string shown;   // DIR as an absolute path
  int directory = -1;  // DIR itself, once it is there
  bool made = false;   // DIR was made by this run
  bool whole = false;  // every file is copied and synced
  std::vector<MadeEntry> entries;
  std::vector<MadeDirectory> directories;
};

Backup& backup() {
  static Backup instance;
  return instance;
}

// An extended attribute that grants rights is never copied, as set-user-ID
// and set-group-ID bits are not; the others up to a bound, their names and
// values together.
constexpr const char* kNeverCopied = "security.capability";
constexpr std::size_t kAttributeBound = std::size_t{1} << 20;
constexpr mode_t kKeptModeBits = 01777;

// A handle that only names a directory, where the host has one; else one
// that reads it.
#ifdef O_PATH
constexpr int kNameOnly = O_PATH;
#else
constexpr int kNameOnly = O_RDONLY;
#endif

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Outcome Failure(int error, FileStep step) { return Outcome{DosCodeForHostError(error, step), error}; }

std::string Joined(const std::string& directory, const std::string& name) {
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

// The absolute form of a path that names a directory, or the path itself
// where the host cannot tell.
std::string Absolute(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string text = real;
  std::free(real);
  return text;
}

// Whether the directory behind `fd` holds anything but "." and "..".
bool HoldsEntries(int fd, int& error) {
  const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) {
    error = errno;
    return true;
  }
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    error = errno;
    ::close(listed);
    return true;
  }
  bool holds = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      holds = true;
      break;
    }
  }
  ::closedir(listing);
  error = 0;
  return holds;
}

// Whether the directory behind `start`, or one above it, is `game`: walks up
// through "..", by device and inode, to the root.
bool InsideOrAt(int start, const struct stat& game) {
  int fd = ::openat(start, ".", kNameOnly | O_DIRECTORY | O_CLOEXEC);
  while (fd >= 0) {
    struct stat here;
    if (::fstat(fd, &here) != 0) break;
    if (SameFile(here, game)) {
      ::close(fd);
      return true;
    }
    const int up = ::openat(fd, "..", kNameOnly | O_DIRECTORY | O_CLOEXEC);
    struct stat above;
    const bool top = up < 0 || ::fstat(up, &above) != 0 || SameFile(above, here);
    ::close(fd);
    fd = up;
    if (top) break;
  }
  if (fd >= 0) ::close(fd);
  return false;
}

// The directory in DIR for the game's directory `placed` holds its entry
// in, made where it is not there yet; -1 with errno where it cannot be.
int BackupDirectoryFor(const PlacedPath& placed) {
  Backup& state = backup();
  if (placed.directoryPath == "." || placed.directoryPath.empty()) return state.directory;
  for (const MadeDirectory& made : state.directories) {
    if (made.path == placed.directoryPath) return made.fd;
  }
  struct stat source;
  if (::fstat(placed.directory, &source) != 0) return -1;
  // Each directory on the way, as the game spells it.
  int at = state.directory;
  std::string done;
  std::size_t from = 0;
  while (from <= placed.directoryPath.size()) {
    std::size_t slash = placed.directoryPath.find('/', from);
    if (slash == std::string::npos) slash = placed.directoryPath.size();
    const std::string component = placed.directoryPath.substr(from, slash - from);
    from = slash + 1;
    if (component.empty() || component == ".") continue;
    done = done.empty() ? component : done + "/" + component;
    int next = -1;
    for (const MadeDirectory& made : state.directories) {
      if (made.path == done) next = made.fd;
    }
    if (next < 0) {
      if (::mkdirat(at, component.c_str(), 0700) != 0) return -1;
      state.entries.push_back(MadeEntry{at, component, true});
      next = ::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return -1;
      // Only the directory the file lies in takes the attributes of its own.
      struct stat none {};
      none.st_mode = 0;
      state.directories.push_back(
          MadeDirectory{done, next, from > placed.directoryPath.size() ? source : none});
    }
    at = next;
  }
  return at;
}

// Copies the bytes of `from` into the empty file `to`: a reflink where the
// file system shares blocks, else copy_file_range, else read and write.
bool CopyBytes(int from, int to, int& error) {
  if (posixCalls.cloneFile(to, from) == 0) return true;
  off_t done = 0;
  for (;;) {
    off_t in = done, out = done;
    const ssize_t copied = posixCalls.copyFileRange(from, &in, to, &out, std::size_t{1} << 30, 0);
    if (copied == 0) return true;
    if (copied < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
          errno == ETXTBSY) {
        break;  // this pair of files needs the plain copy
      }
      error = errno;
      return false;
    }
    done += copied;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) return true;
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote =
          ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(got - put), done + put);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error = wrote < 0 ? errno : ENOSPC;
        return false;
      }
      put += wrote;
    }
    done += got;
  }
}

// The extended attributes of `from` (its ACL among them) on `to`, within the
// bound; what cannot be kept is said in one line.
void CopyAttributes(int from, int to, const std::string& shown) {
  const ssize_t listSize = posixCalls.listXattrs(from, nullptr, 0);
  if (listSize <= 0) return;
  std::string names(static_cast<std::size_t>(listSize), '\0');
  const ssize_t listed = posixCalls.listXattrs(from, names.data(), names.size());
  std::size_t taken = 0, lost = 0;
  int lostError = 0;
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty() || name == kNeverCopied) continue;
    const ssize_t size = posixCalls.getXattr(from, name.c_str(), nullptr, 0);
    if (size < 0 || taken + name.size() + static_cast<std::size_t>(size) > kAttributeBound) {
      ++lost;
      continue;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = posixCalls.getXattr(from, name.c_str(), value.data(), value.size());
    if (got < 0 || posixCalls.setXattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got)) != 0) {
      if (lostError == 0) lostError = errno;
      ++lost;
      continue;
    }
    taken += name.size() + static_cast<std::size_t>(got);
  }
  if (lost != 0) {
    WriteDiagnostic("warning: " + shown + ": " + std::to_string(lost) + " extended attribute" +
                    (lost == 1 ? "" : "s") + " of the game's file could not be kept in the backup" +
                    (lostError == 0 ? std::string() : " (" + HostErrorText(lostError) + ")"));
  }
}

// The owner and group of `source` on `to`, where they differ; a line where
// the host does not let them be kept.
void KeepOwner(int to, const struct stat& source, const std::string& shown) {
  struct stat now;
  if (::fstat(to, &now) == 0 && now.st_uid == source.st_uid && now.st_gid == source.st_gid) return;
  if (::fchown(to, source.st_uid, source.st_gid) == 0) return;
  WriteDiagnostic("warning: " + shown + ": the owner uid " + std::to_string(source.st_uid) +
                  " and group gid " + std::to_string(source.st_gid) + " could not be kept in the backup (" +
                  HostErrorText(errno) + ")");
}

Outcome KeepModeAndTimes(int to, const struct stat& source) {
  if (::fchmod(to, source.st_mode & kKeptModeBits) != 0) return Failure(errno, FileStep::kClose);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(to, times) != 0) return Failure(errno, FileStep::kClose);
  return Outcome{};
}

void RemoveUnfinishedBackup() {
  const Backup& state = backup();
  if (state.made && !state.whole) ::unlinkat(state.parent, state.name.c_str(), AT_REMOVEDIR);
}

// Makes the link `placed` in DIR again, with its owner and times.
Outcome CopyLink(const PlacedPath& placed, const struct stat& entry, std::string& failed) {
  Backup& state = backup();
  const std::string shown = Joined(state.shown, placed.path);
  std::string target(static_cast<std::size_t>(entry.st_size) + 1, '\0');
  const ssize_t length = ::readlinkat(placed.directory, placed.name.c_str(), target.data(), target.size());
  const int into = length < 0 ? -1 : BackupDirectoryFor(placed);
  if (length < 0 || static_cast<std::size_t>(length) >= target.size() || into < 0) {
    const int error = length >= 0 && into >= 0 ? EAGAIN : errno;
    failed = (into < 0 && length >= 0 ? shown : placed.path) + ": " + HostErrorText(error);
    return Failure(error, FileStep::kOpen);
  }
  target.resize(static_cast<std::size_t>(length));
  if (::symlinkat(target.c_str(), into, placed.name.c_str()) != 0) {
    failed = shown + ": " + HostErrorText(errno);
    return Failure(errno, FileStep::kCreate);
  }
  state.entries.push_back(MadeEntry{into, placed.name, false});
  if (::fchownat(into, placed.name.c_str(), entry.st_uid, entry.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    WriteDiagnostic("warning: " + shown + ": the owner uid " + std::to_string(entry.st_uid) +
                    " and group gid " + std::to_string(entry.st_gid) +
                    " of the link could not be kept in the backup (" + HostErrorText(errno) + ")");
  }
  const struct timespec times[2] = {entry.st_atim, entry.st_mtim};
  if (::utimensat(into, placed.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    failed = shown + ": " + HostErrorText(errno);
    return Failure(errno, FileStep::kClose);
  }
  return Outcome{};
}

}  // namespace

std::string PlaceBackup(const std::string& path) {
  Backup& state = backup();
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty()) name.assign(1, '.');  // (GCC 12 takes an assignment of "." for an overlapping copy)
  state.parent = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state.parent < 0) {
    return "the backup directory " + path + " cannot be made: " + parent + ": " + HostErrorText(errno);
  }
  state.name = name;
  state.shown = name == "." || name == ".." ? Absolute(trimmed) : Joined(Absolute(parent), name);
  struct stat info;
  if (::fstatat(state.parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return "the backup directory " + state.shown + " cannot be used: " + HostErrorText(errno);
  } else if (S_ISLNK(info.st_mode)) {
    return "the backup directory " + state.shown + " is a link; name the directory itself";
  } else if (!S_ISDIR(info.st_mode)) {
    return "the backup directory " + state.shown + " is there and is not a directory";
  } else {
    state.directory = ::openat(state.parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (state.directory < 0) {
      return "the backup directory " + state.shown + " cannot be opened: " + HostErrorText(errno);
    }
  }
  state.asked = true;
  return "";
}

bool BackupAsked() { return backup().asked; }

std::string CheckBackupPlace() {
  const Backup& state = backup();
  struct stat game;
  if (::stat(".", &game) != 0) return "the game directory cannot be looked at: " + HostErrorText(errno);
  const std::string named = "the backup directory " + state.shown;
  if (state.directory >= 0) {
    struct stat itself;
    if (::fstat(state.directory, &itself) == 0 && SameFile(itself, game)) {
      return named + " is the game directory; keep the backup outside it";
    }
  }
  if (InsideOrAt(state.parent, game))
    return named + " lies inside the game directory; keep the backup outside it";
  if (state.directory >= 0) {
    int error = 0;
    if (HoldsEntries(state.directory, error)) {
      return error != 0 ? named + " cannot be read: " + HostErrorText(error)
                        : named + " is not empty; name a new or empty directory";
    }
  }
  return "";
}

std::string MakeBackupDirectory() {
  Backup& state = backup();
  if (state.directory >= 0) return "";
  if (::mkdirat(state.parent, state.name.c_str(), 0700) != 0) {
    return "the backup directory " + state.shown + " cannot be made: " + HostErrorText(errno);
  }
  state.made = true;
  // A run that ends before its backup is whole (declined, stopped by the
  // plan) leaves no empty DIR behind, where it may still remove it.
  std::atexit(RemoveUnfinishedBackup);
  state.directory =
      ::openat(state.parent, state.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (state.directory < 0 || ::fchmod(state.directory, 0700) != 0) {
    return "the backup directory " + state.shown + " cannot be opened: " + HostErrorText(errno);
  }
  return "";
}

void GiveBackupDirectoryTo(std::uint32_t owner, std::uint32_t group) {
  const Backup& state = backup();
  if (!state.made || state.directory < 0) return;
  if (::fchown(state.directory, owner, group) != 0) {
    WriteDiagnostic("warning: the backup directory " + state.shown + " cannot be given to uid " +
                    std::to_string(owner) + " (" + HostErrorText(errno) + ")");
  }
}

bool BackupWritable() {
  const Backup& state = backup();
  return state.directory < 0 || state.made || ::faccessat(state.directory, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

std::string BackupPath() { return backup().shown; }

Outcome BackupFreeSpace(std::uint64_t& bytes) {
  const Backup& state = backup();
  struct statvfs info;
  if (::fstatvfs(state.directory >= 0 ? state.directory : state.parent, &info) != 0) {
    return Failure(errno, FileStep::kSize);
  }
  const auto blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
  bytes = static_cast<std::uint64_t>(blocks) * info.f_frsize;
  return Outcome{};
}

bool BackupOnTheDiskOf(std::string_view dosDirectory) {
  const Backup& state = backup();
  const PlacedPath placed = PlaceDosPath(std::string(dosDirectory) + "\\.");
  struct stat there, backupDisk;
  return placed.directoryFound && ::fstat(placed.directory, &there) == 0 &&
         ::fstat(state.directory >= 0 ? state.directory : state.parent, &backupDisk) == 0 &&
         there.st_dev == backupDisk.st_dev;
}

Outcome CopyIntoBackup(std::string_view dosPath, std::string& failed) {
  Backup& state = backup();
  const PlacedPath placed = PlaceDosPath(dosPath);
  const std::string shown = Joined(state.shown, placed.path);
  const auto fail = [&](int error, FileStep step, const std::string& what) {
    failed = what + ": " + HostErrorText(error);
    return Failure(error, step);
  };
  if (!placed.directoryFound) return fail(placed.directoryError, FileStep::kOpen, placed.path);
  struct stat entry;
  if (::fstatat(placed.directory, placed.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(errno, FileStep::kOpen, placed.path);
  }
  // A link is replaced by the run, and the file it leads to is left as it
  // is: the link itself is what the backup keeps.
  if (S_ISLNK(entry.st_mode)) return CopyLink(placed, entry, failed);
  const int from =
      ::openat(placed.directory, placed.name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return fail(errno, FileStep::kOpen, placed.path);
  struct stat source;
  if (::fstat(from, &source) != 0 || !S_ISREG(source.st_mode)) {
    const int error = S_ISREG(source.st_mode) ? errno : EINVAL;
    ::close(from);
    failed =
        placed.path + ": " + (error == EINVAL ? std::string("not a regular file") : HostErrorText(error));
    return Failure(error, FileStep::kOpen);
  }
  const int into = BackupDirectoryFor(placed);
  if (into < 0) {
    const int error = errno;
    ::close(from);
    return fail(error, FileStep::kCreate, Joined(state.shown, placed.directoryPath));
  }
  const int to =
      ::openat(into, placed.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) {
    const int error = errno;
    ::close(from);
    return fail(error, FileStep::kCreate, shown);
  }
  state.entries.push_back(MadeEntry{into, placed.name, false});
  int error = 0;
  Outcome outcome;
  if (!CopyBytes(from, to, error)) {
    outcome = fail(error, FileStep::kWrite, shown);
  } else {
    KeepOwner(to, source, shown);
    CopyAttributes(from, to, shown);
    outcome = KeepModeAndTimes(to, source);
    if (!outcome.ok()) {
      failed = shown + ": " + HostErrorText(outcome.hostError);
    } else if (::fsync(to) != 0) {
      outcome = fail(errno, FileStep::kClose, shown);
    }
  }
  ::close(from);
  if (::close(to) != 0 && outcome.ok()) outcome = fail(errno, FileStep::kClose, shown);
  return outcome;
}

Outcome FinishBackup(std::string& failed) {
  Backup& state = backup();
  for (auto made = state.directories.rbegin(); made != state.directories.rend(); ++made) {
    const std::string shown = Joined(state.shown, made->path);
    if (made->source.st_mode != 0) {
      KeepOwner(made->fd, made->source, shown);
      if (const Outcome kept = KeepModeAndTimes(made->fd, made->source); !kept.ok()) {
        failed = shown + ": " + HostErrorText(kept.hostError);
        return kept;
      }
    }
    if (::fsync(made->fd) != 0) {
      failed = shown + ": " + HostErrorText(errno);
      return Failure(errno, FileStep::kClose);
    }
  }
  // A DIR the run made stands for the game directory itself, so that
  // copying DIR's contents back (cp -a DIR/. GAME/) gives the game
  // directory its own mode and times again.
  struct stat game;
  if (state.made && ::fstat(PlaceDosPath(".").directory, &game) == 0) {
    if (const Outcome kept = KeepModeAndTimes(state.directory, game); !kept.ok()) {
      failed = state.shown + ": " + HostErrorText(kept.hostError);
      return kept;
    }
  }
  if (::fsync(state.directory) != 0 || (state.made && ::fsync(state.parent) != 0)) {
    failed = state.shown + ": " + HostErrorText(errno);
    return Failure(errno, FileStep::kClose);
  }
  state.whole = true;
  return Outcome{};
}

void RemoveBackup() {
  Backup& state = backup();
  for (auto entry = state.entries.rbegin(); entry != state.entries.rend(); ++entry) {
    ::unlinkat(entry->directory, entry->name.c_str(), entry->isDirectory ? AT_REMOVEDIR : 0);
  }
  state.entries.clear();
  if (state.directory >= 0) ::fsync(state.directory);
  if (state.made && ::unlinkat(state.parent, state.name.c_str(), AT_REMOVEDIR) == 0) ::fsync(state.parent);
}

}  // namespace host
