// DOS paths on a POSIX host. A name is matched ignoring case against one
// listing of its directory, read once and then trusted only while it is
// provably current; nothing else about a file is taken from it:
//
// - A listing records the directory as one fstat of the handle it was read
//   through showed it just before the read: device, inode, change and
//   modification times, size and links. It is current while one fstat of the
//   directory's handle shows all of them unchanged, and only where its change
//   time was settled when it was read: older than the clock then by more than
//   the file system's timestamp granularity (2 s where the times have no
//   nanoseconds, as FAT's and some network file systems' have none; else
//   100 ms, beyond the kernel's coarse clock). A change within the same tick
//   as the listing could leave the times as they were; a change after a
//   settled listing cannot. The change time cannot be set back by anyone, so
//   an entry made, renamed or removed since always shows.
// - A current listing answers at once: the exact spelling where it is listed,
//   else the first match in byte order, else the program's spelling (missing).
// - A listing not current (the run's own changes make it so, and a directory
//   changed in the last moments before the listing) is no answer, and one
//   that showed changed once is never trusted again: the exact
//   spelling is looked up, then the spelling the listing had, and only where
//   neither stands is the directory listed again, so that no name is called
//   missing but from a listing read after the look that did not find it.
//   Where the directory changed since, the spelling found this way is one of
//   the matches that stand, not necessarily the first in byte order.
//
// Whatever the listing says, the open or the look of the spelling it gives
// decides what stands there (host_files-posix.cpp), so a listing behind the
// directory can at worst lead to a name that is not there: a look that finds
// nothing, never a file other than the one named.
//
// What the rule trusts: that the file system takes a directory's change time
// from a clock in step with this host's (a file server whose clock lags
// behind this one by more than the granularity could hide a change made
// within one tick of the listing), and that fstat shows another host's
// change at once (a network file system's cached attributes may not; its
// listings are as old as that cache anyway). Where either fails, a name made
// meanwhile in another spelling by another process can be taken as missing:
// the run then skips its file or makes its own temporary file beside it, and
// never removes or replaces the other (a rename never replaces a name the run
// did not erase).
#include "dos_path.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <vector>

#include "directory_handles-posix.h"

namespace host {
namespace {

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string joined = directory;
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The most names a listing keeps, so that the memory a run needs does not
// grow with a directory's size: a directory of more is read for each name
// as it goes (ScanFor), as if no listing were kept.
constexpr std::size_t kMostNamesKept = 4096;

// One listing of a directory and the directory as it was when it was read.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  timespec modified{};
  off_t size = 0;
  nlink_t links = 0;
  bool settled = false;   // its change time was older than the clock by more than the times' granularity
  bool tooLarge = false;  // more names than a listing keeps: `names` holds only the first
  bool behind = false;    // the directory showed changed since: never trusted again
  std::vector<std::string> names;
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool ShowsAsListed(const struct stat& now, const Listing& listing) {
  return now.st_dev == listing.device && now.st_ino == listing.inode &&
         SameTime(now.st_ctim, listing.changed) && SameTime(now.st_mtim, listing.modified) &&
         now.st_size == listing.size && now.st_nlink == listing.links;
}

// Whether a change made after `clock` must show in a change time `changed`
// taken before: `changed` is older than the clock by more than the
// granularity of such times.
bool Settled(const timespec& changed, const timespec& clock) {
  const long long granularity = changed.tv_nsec == 0 ? 2'000'000'000LL : 100'000'000LL;
  const long long age = (static_cast<long long>(clock.tv_sec) - changed.tv_sec) * 1'000'000'000LL +
                        (clock.tv_nsec - changed.tv_nsec);
  return age > granularity;
}

// The entry that stands for `name` among the names of a directory, taken
// one by one: the exact spelling, else the first in byte order that matches
// ignoring case, else `name` itself.
class BestMatch {
 public:
  explicit BestMatch(const std::string& name) : name_(name) {}
  // True once the exact spelling was taken: no later name can change the match.
  bool Take(const std::string& candidate) {
    if (candidate == name_) {
      best_ = name_;
      return true;
    }
    if (SameNameIgnoringCase(candidate, name_) && (best_.empty() || candidate < best_)) best_ = candidate;
    return false;
  }
  std::string Result() const { return best_.empty() ? name_ : best_; }

 private:
  const std::string& name_;
  std::string best_;
};

// The entry that stands for `name` in a listing's names.
std::string MatchIn(const std::vector<std::string>& names, const std::string& name) {
  BestMatch match(name);
  for (const std::string& candidate : names) {
    if (match.Take(candidate)) break;
  }
  return match.Result();
}

// Reads the directory behind `directory` anew into `listing`; false where
// it cannot be read.
bool ReadListing(int directory, Listing& listing) {
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  timespec clock{};
  struct stat info;
  if (clock_gettime(CLOCK_REALTIME, &clock) != 0 || fstat(listed, &info) != 0) {
    close(listed);
    return false;
  }
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return false;
  }
  listing = Listing{};
  listing.device = info.st_dev;
  listing.inode = info.st_ino;
  listing.changed = info.st_ctim;
  listing.modified = info.st_mtim;
  listing.size = info.st_size;
  listing.links = info.st_nlink;
  listing.settled = Settled(info.st_ctim, clock);
  errno = 0;
  while (const dirent* entry = readdir(entries)) {
    if (listing.names.size() == kMostNamesKept) {
      listing.tooLarge = true;
      break;
    }
    listing.names.emplace_back(entry->d_name);
  }
  const bool whole = errno == 0;
  closedir(entries);
  return whole;
}

// The entry of the directory behind `directory` that stands for `name`,
// found by reading the directory as it goes, keeping nothing: for a
// directory of more names than a listing keeps.
std::string ScanFor(int directory, const std::string& name) {
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return name;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return name;
  }
  BestMatch match(name);
  while (const dirent* entry = readdir(entries)) {
    if (match.Take(entry->d_name)) break;
  }
  closedir(entries);
  return match.Result();
}

bool Stands(int directory, const std::string& name) {
  struct stat info;
  return fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

struct OpenDirectory {
  int fd;
  std::string path;
  int parent;         // the handle it was opened from
  std::string entry;  // its name there
};

bool (*admitDirectory)(int directory, const std::string& path) = nullptr;

// The handles of this run: the game directory (the current one, opened at
// the first placement) and the directories below it, by their DOS path
// without case. The game directory's handle keeps its inode alive, so the
// same device and inode number of "." later means the same directory.
struct Handles {
  int game = -1;
  struct stat gameInfo {};
  std::map<std::string, OpenDirectory> below;
  int root = -1;      // for absolute paths
  bool kept = false;  // the current directory stays the game directory for the rest of the process
  std::map<int, Listing> listings;  // by the handle they were read through
};

Handles& handles() {
  static Handles instance;
  return instance;
}

void CloseAll(Handles& all) {
  for (auto& [key, directory] : all.below) close(directory.fd);
  all.below.clear();
  if (all.game >= 0) close(all.game);
  all.game = -1;
  std::erase_if(all.listings, [&](const auto& listing) { return listing.first != all.root; });
}

// The entry of the directory behind `directory` that stands for `name`, by
// the rule at the top of this file.
std::string MatchEntry(int directory, const std::string& name) {
  if (directory == AT_FDCWD) {
    // No handle to keep a listing by: the directory is read for the name.
    Listing once;
    if (Stands(directory, name) || !ReadListing(directory, once)) return name;
    return once.tooLarge ? ScanFor(directory, name) : MatchIn(once.names, name);
  }
  std::map<int, Listing>& listings = handles().listings;
  const auto known = listings.find(directory);
  if (known != listings.end() && known->second.settled && !known->second.behind) {
    struct stat now;
    if (fstat(directory, &now) == 0 && ShowsAsListed(now, known->second)) {
      std::string match = MatchIn(known->second.names, name);
      // A file system that ignores case itself (FAT, exFAT, a casefolded
      // directory) also opens the program's own spelling: that spelling is
      // taken then, as it is where the listing is not current.
      if (match != name && Stands(directory, name)) return name;
      return match;
    }
    known->second.behind = true;
  }
  if (Stands(directory, name)) return name;
  if (known != listings.end()) {
    std::string seen = MatchIn(known->second.names, name);
    if (seen != name && Stands(directory, seen)) return seen;
  }
  Listing fresh;
  if (!ReadListing(directory, fresh)) {
    listings.erase(directory);
    return name;
  }
  if (fresh.tooLarge) {
    listings.erase(directory);
    return ScanFor(directory, name);
  }
  std::string match = MatchIn(fresh.names, name);
  listings[directory] = std::move(fresh);
  return match;
}

// The game directory's handle, opened anew when the current directory is
// no longer the one it was opened on (tests move between directories).
int GameDirectory() {
  Handles& all = handles();
  if (all.kept && all.game >= 0) return all.game;
  struct stat now;
  if (stat(".", &now) != 0) return AT_FDCWD;
  if (all.game >= 0 && now.st_dev == all.gameInfo.st_dev && now.st_ino == all.gameInfo.st_ino) {
    return all.game;
  }
  CloseAll(all);
  all.game = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (all.game < 0) return AT_FDCWD;
  fstat(all.game, &all.gameInfo);
  return all.game;
}

int RootDirectory() {
  Handles& all = handles();
  if (all.root < 0) all.root = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return all.root < 0 ? AT_FDCWD : all.root;
}

}  // namespace

PlacedPath PlaceDosPath(std::string_view dosPath) {
  const std::vector<std::string> components = SplitDosPath(dosPath);
  const bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  const std::string top(1, absolute ? '/' : '.');
  PlacedPath placed{absolute ? RootDirectory() : GameDirectory(), top, top, top, true};
  if (components.empty()) return placed;
  std::string key = absolute ? "/" : "";
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& name = components[i];
    key += LowerAscii(name) + "\\";
    if (!placed.directoryFound) {
      placed.directoryPath = Join(placed.directoryPath, name);
      continue;
    }
    auto& below = handles().below;
    if (const auto known = below.find(key); known != below.end()) {
      placed.directory = known->second.fd;
      placed.directoryPath = known->second.path;
      continue;
    }
    const std::string entry = name == "." || name == ".." ? name : MatchEntry(placed.directory, name);
    const std::string path = Join(placed.directoryPath, entry);
    // The one time this directory is resolved: opened through a link, as
    // an installation that keeps DATA on another disk has it.
    int fd = openat(placed.directory, entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    placed.directoryPath = path;
    if (fd >= 0 && admitDirectory != nullptr && !admitDirectory(fd, path)) {
      close(fd);
      fd = -1;
      errno = EACCES;
    }
    if (fd < 0) {
      placed.directoryFound = false;
      placed.directoryError = errno;
      continue;
    }
    below.emplace(key, OpenDirectory{fd, path, placed.directory, entry});
    placed.directory = fd;
  }
  const std::string& last = components.back();
  placed.name =
      placed.directoryFound && last != "." && last != ".." ? MatchEntry(placed.directory, last) : last;
  placed.path = Join(placed.directoryPath, placed.name);
  return placed;
}

Reopened ReopenDirectoriesAsThisAccount() {
  // Every listing was read with the rights the run had until now, the game
  // directory's too: the account lists for itself, or finds only what it
  // can find by name.
  handles().listings.clear();
  // The keys sort a directory before those below it ("data\\" before
  // "data\\sub\\"): each parent handle is already the account's own.
  std::map<int, int> renewed;  // old handle, new handle
  for (auto& [key, directory] : handles().below) {
    const auto parent = renewed.find(directory.parent);
    const int from = parent != renewed.end() ? parent->second : directory.parent;
    const int fd = openat(from, directory.entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Reopened{false, directory.path, errno};
    struct stat was, now;
    if (fstat(directory.fd, &was) != 0 || fstat(fd, &now) != 0 || was.st_dev != now.st_dev ||
        was.st_ino != now.st_ino) {
      close(fd);
      return Reopened{false, directory.path, 0};
    }
    renewed.emplace(directory.fd, fd);
    close(directory.fd);
    directory.fd = fd;
    directory.parent = from;
  }
  return Reopened{};
}

void KeepGameDirectory() {
  Handles& all = handles();
  all.kept = false;  // so that the handle is checked against "." once more
  all.kept = GameDirectory() != AT_FDCWD;
}

void AdmitDirectoriesBy(bool (*admit)(int directory, const std::string& path)) { admitDirectory = admit; }

std::string DirectoryPathOf(int fd) {
  const Handles& all = handles();
  if (fd == all.game) return ".";
  for (const auto& [key, directory] : all.below) {
    if (directory.fd == fd) return directory.path;
  }
  return "";
}

std::string PathAt(int directory, std::string_view name) { return Join(DirectoryPathOf(directory), name); }

HostPath ResolveDosPath(std::string_view dosPath) {
  const PlacedPath placed = PlaceDosPath(dosPath);
  return HostPath{placed.path, placed.directoryPath, placed.directoryFound};
}

}  // namespace host
