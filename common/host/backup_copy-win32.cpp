// The backup through the Win32 file API: CopyFileW keeps a file's times and
// attributes (the read-only attribute among them), FlushFileBuffers makes
// it durable. Windows has no owners to keep here, and no account to give
// the directory to.
#include <cstdlib>
#include <string>
#include <vector>

#include "backup_copy.h"
#include "dos_errors.h"
#include "dos_path.h"
#include "system.h"
#include "win32_text-win32.h"

namespace host {
namespace {

// One thing this run made inside DIR. Entries are kept in the order they were made, so a directory
// always stands before what it holds, and RemoveBackup relies on that.
struct MadeEntry {
  std::wstring path;
  bool isDirectory;
};

// A directory made in DIR, and the game's directory it stands for.
struct MadeDirectory {
  std::wstring path;  // its own path
  // Relative to the current directory, so FinishBackup has to run while that is still the game
  // directory.
  std::wstring source;
};

// What one run knows about its backup. PlaceBackup fills the paths, and `there` and `made` are not
// both true: `made` is set only when DIR was missing and CreateDirectoryW succeeded. A DIR that
// was there already is therefore never removed.
struct Backup {
  bool asked = false;
  std::wstring path;    // DIR, absolute
  std::wstring parent;  // the directory that holds it
  bool there = false;   // DIR was there
  bool made = false;    // DIR was made by this run
  bool whole = false;   // every file is copied and flushed
  std::vector<MadeEntry> entries;
  std::vector<MadeDirectory> directories;
};

// The single state that the functions here share, built on the first call.
Backup& backup() {
  static Backup instance;
  return instance;
}

// Keeps the raw Windows error beside the DOS code; `step` tells the mapping which file operation
// failed.
Outcome Failure(DWORD error, FileStep step) {
  return Outcome{DosCodeForHostError(static_cast<int>(error), step), static_cast<int>(error)};
}

std::string Shown(const std::wstring& path) { return NarrowPath(path); }

// The identity of what a path leads to (links followed), false where
// nothing can be opened there.
bool IdentityAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  // An access of 0 is enough to query an entry, and FILE_FLAG_BACKUP_SEMANTICS is what lets
  // CreateFileW open a directory at all.
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

// Volume serial number and file index together identify an entry, so two differently written paths
// to one directory still compare equal.
bool Same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The directory that holds a path ("C:\\games" for "C:\\games\\kept"); empty at a root.
std::wstring ParentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  // At a root the separator stays: "C:\\games" has its slash at 2 and gives "C:\\", not "C:",
  // which would mean the current directory of that drive. "C:\\" itself has nothing after the
  // slash and gives the empty string, which ends the upward walk in CheckBackupPlace.
  if (slash == 0 || (slash == 2 && path[1] == L':')) {
    return path.size() > slash + 1 ? path.substr(0, slash + 1) : std::wstring();
  }
  return path.substr(0, slash);
}

// Adds no second separator after a root such as "C:\\".
std::wstring Joined(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) return directory + name;
  return directory + L"\\" + name;
}

// The name of the entry at a path as its directory spells it; the last
// component of the path where the host cannot tell.
std::wstring Spelling(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
  }
  FindClose(search);
  // The search result carries the stored name, so looking up "DATA" yields "data" where the
  // directory holds it that way.
  return entry.cFileName;
}

bool HoldsEntries(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(Joined(path, L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool holds = false;
  do {
    const std::wstring name = entry.cFileName;
    // "." and ".." are listed in an empty directory too and do not count as contents.
    if (name != L"." && name != L"..") holds = true;
  } while (!holds && FindNextFileW(search, &entry));
  FindClose(search);
  return holds;
}

// The times of `source` on the directory `path`.
bool KeepTimes(const std::wstring& path, const std::wstring& source) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE from = CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (from == INVALID_HANDLE_VALUE) return false;
  FILETIME created, accessed, written;
  const bool read = GetFileTime(from, &created, &accessed, &written) != 0;
  CloseHandle(from);
  if (!read) return false;
  const HANDLE to = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (to == INVALID_HANDLE_VALUE) return false;
  // Creation, access and write time are all set, through a handle opened only for writing
  // attributes.
  const bool set = SetFileTime(to, &created, &accessed, &written) != 0;
  CloseHandle(to);
  return set;
}

// Flushes a copied file to the disk; a read-only copy is opened for it with
// its attribute set aside for the moment.
bool Flush(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // FlushFileBuffers needs a handle with write access, and Windows refuses to open a read-only
  // file for writing.
  if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
  // Saved here because the calls below can overwrite the thread's last error; it is put back at
  // the end for CopyIntoBackup, which reads it after a false return.
  const DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  // The attribute call comes first in the condition so that it runs even when the flush failed.
  if (readOnly) flushed = SetFileAttributesW(path.c_str(), attributes) != 0 && flushed;
  SetLastError(error);
  return flushed;
}

// Exit handler for a run that ends before FinishBackup succeeds. RemoveDirectoryW takes only an
// empty directory, so a DIR that still holds copies stays.
void RemoveUnfinishedBackup() {
  const Backup& state = backup();
  if (state.made && !state.whole) RemoveDirectoryW(state.path.c_str());
}

}  // namespace

std::string PlaceBackup(const std::string& path) {
  Backup& state = backup();
  std::wstring typed = WidePath(path);
  // Trailing separators would make ParentOf return DIR itself: "C:\\games\\kept\\" is cut to
  // "C:\\games\\kept". The three characters of "C:\\" are left whole, since the separator there is
  // part of the root.
  while (typed.size() > 1 && (typed.back() == L'\\' || typed.back() == L'/') &&
         !(typed.size() == 3 && typed[1] == L':')) {
    typed.pop_back();
  }
  // With no buffer the call returns the length needed, terminating null included; the resize below
  // cuts the string at that null.
  const DWORD length = GetFullPathNameW(typed.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(typed.c_str(), length, full.data(), nullptr) == 0) {
    return "the backup directory " + path +
           " cannot be used: " + HostErrorText(static_cast<int>(GetLastError()));
  }
  full.resize(full.find(L'\0'));
  state.path = full;
  state.parent = ParentOf(full);
  const std::string named = "the backup directory " + Shown(full);
  // The parent is looked up before DIR, so that the last error read below belongs to DIR.
  const DWORD parent =
      state.parent.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(state.parent.c_str());
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (parent == INVALID_FILE_ATTRIBUTES || (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return named + " cannot be made: " + Shown(state.parent) + ": " +
             HostErrorText(static_cast<int>(ERROR_PATH_NOT_FOUND));
    }
    // Only "not found" means that DIR can still be made. Another error, such as access denied,
    // says nothing about whether it is there.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return named + " cannot be used: " + HostErrorText(static_cast<int>(error));
    }
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return named + " is a link; name the directory itself";
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return named + " is there and is not a directory";
  } else {
    state.there = true;
  }
  // Reached only when no check refused, so BackupAsked stays false after a refusal.
  state.asked = true;
  return "";
}

bool BackupAsked() { return backup().asked; }

std::string CheckBackupPlace() {
  const Backup& state = backup();
  BY_HANDLE_FILE_INFORMATION game;
  // "." stands for the game directory, so the process must already have entered it.
  if (!IdentityAt(L".", game)) {
    return "the game directory cannot be looked at: " + HostErrorText(static_cast<int>(GetLastError()));
  }
  const std::string named = "the backup directory " + Shown(state.path);
  BY_HANDLE_FILE_INFORMATION here;
  if (state.there && IdentityAt(state.path, here) && Same(here, game)) {
    return named + " is the game directory; keep the backup outside it";
  }
  // Compares identities rather than text at each level. With the game in "C:\\games\\door" and DIR
  // at "C:\\games\\door\\old\\kept", the walk tries "C:\\games\\door\\old" and then matches
  // "C:\\games\\door". ParentOf shortens the path each time, so the loop ends at the root.
  for (std::wstring up = state.parent; !up.empty(); up = ParentOf(up)) {
    if (IdentityAt(up, here) && Same(here, game)) {
      return named + " lies inside the game directory; keep the backup outside it";
    }
  }
  if (state.there && HoldsEntries(state.path)) return named + " is not empty; name a new or empty directory";
  return "";
}

std::string MakeBackupDirectory() {
  Backup& state = backup();
  if (state.there) return "";
  if (!CreateDirectoryW(state.path.c_str(), nullptr)) {
    return "the backup directory " + Shown(state.path) +
           " cannot be made: " + HostErrorText(static_cast<int>(GetLastError()));
  }
  state.made = true;
  // The state was built before this registration, so at exit the handler runs before the state is
  // destroyed.
  std::atexit(RemoveUnfinishedBackup);
  return "";
}

void GiveBackupDirectoryTo(std::uint32_t, std::uint32_t) {}

// No permission is tested here; a DIR that cannot be written shows up as the failure of the call
// that tries.
bool BackupWritable() { return true; }

std::string BackupPath() { return Shown(backup().path); }

Outcome BackupFreeSpace(std::uint64_t& bytes) {
  const Backup& state = backup();
  ULARGE_INTEGER available;
  const std::wstring& where = state.there || state.made ? state.path : state.parent;
  // The first figure is the space available to the calling user, which a quota can make smaller
  // than the free space of the disk. `bytes` is left untouched on failure.
  if (!GetDiskFreeSpaceExW(where.c_str(), &available, nullptr, nullptr)) {
    return Failure(GetLastError(), FileStep::kSize);
  }
  bytes = available.QuadPart;
  return Outcome{};
}

bool BackupOnTheDiskOf(std::string_view dosDirectory) {
  const Backup& state = backup();
  const HostPath there = ResolveDosPath(dosDirectory);
  BY_HANDLE_FILE_INFORMATION directory, backupDisk;
  // The order matters: each structure is filled by IdentityAt before its serial number is read. A
  // directory that is not found or cannot be opened gives false.
  return there.directoryFound && IdentityAt(WidePath(there.path), directory) &&
         IdentityAt(state.there || state.made ? state.path : state.parent, backupDisk) &&
         directory.dwVolumeSerialNumber == backupDisk.dwVolumeSerialNumber;
}

// Builds two paths in step. For "DATA/MAIL.DAT", `source` becomes "DATA" and then
// "DATA\\MAIL.DAT", while `into` grows below DIR by the names found on disk, perhaps "data" and
// "mail.dat". What gets made is recorded for FinishBackup and RemoveBackup.
Outcome CopyIntoBackup(std::string_view dosPath, std::string& failed) {
  Backup& state = backup();
  const HostPath where = ResolveDosPath(dosPath);
  // Each directory on the way and the file itself, as the game spells them.
  std::wstring into = state.path, source;
  const std::vector<std::string> components = SplitDosPath(dosPath);
  for (std::size_t k = 0; k < components.size(); ++k) {
    source = source.empty() ? WidePath(components[k]) : Joined(source, WidePath(components[k]));
    const std::wstring name = Spelling(source);
    into = Joined(into, name);
    // The last component is the file; it only needed its name in `into`.
    if (k + 1 == components.size()) break;
    bool known = false;
    // An earlier file may have made this directory already, and CreateDirectoryW would fail on it.
    for (const MadeDirectory& made : state.directories) known = known || made.path == into;
    if (known) continue;
    if (!CreateDirectoryW(into.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      failed = Shown(into) + ": " + HostErrorText(static_cast<int>(error));
      return Failure(error, FileStep::kCreate);
    }
    state.entries.push_back(MadeEntry{into, true});
    state.directories.push_back(MadeDirectory{into, source});
  }
  // TRUE makes the copy fail rather than overwrite a file already at that name.
  if (!CopyFileW(WidePath(where.path).c_str(), into.c_str(), TRUE)) {
    const DWORD error = GetLastError();
    // A copy that breaks off can leave a file behind; it is recorded so that RemoveBackup deletes
    // it. The error was saved first because this lookup can change it.
    if (GetFileAttributesW(into.c_str()) != INVALID_FILE_ATTRIBUTES)
      state.entries.push_back(MadeEntry{into, false});
    failed = Shown(into) + ": " + HostErrorText(static_cast<int>(error));
    return Failure(error, FileStep::kWrite);
  }
  // Recorded before the flush, so a copy that cannot be flushed is still removed.
  state.entries.push_back(MadeEntry{into, false});
  if (!Flush(into)) {
    const DWORD error = GetLastError();
    failed = Shown(into) + ": " + HostErrorText(static_cast<int>(error));
    return Failure(error, FileStep::kClose);
  }
  return Outcome{};
}

Outcome FinishBackup(std::string& failed) {
  Backup& state = backup();
  // A directory's entries are in the file system's journal once made; its
  // times are given last, after every file in it.
  for (auto made = state.directories.rbegin(); made != state.directories.rend(); ++made) {
    if (!KeepTimes(made->path, made->source)) {
      const DWORD error = GetLastError();
      failed = Shown(made->path) + ": " + HostErrorText(static_cast<int>(error));
      return Failure(error, FileStep::kClose);
    }
  }
  // A DIR that was there before the run keeps its own times.
  if (state.made && !KeepTimes(state.path, L".")) {
    const DWORD error = GetLastError();
    failed = Shown(state.path) + ": " + HostErrorText(static_cast<int>(error));
    return Failure(error, FileStep::kClose);
  }
  // From here on the exit handler leaves DIR alone.
  state.whole = true;
  return Outcome{};
}

void RemoveBackup() {
  Backup& state = backup();
  // Backwards, so that a directory is emptied before its own turn comes; RemoveDirectoryW fails on
  // one that still holds something.
  for (auto entry = state.entries.rbegin(); entry != state.entries.rend(); ++entry) {
    if (entry->isDirectory) {
      RemoveDirectoryW(entry->path.c_str());
    } else {
      // CopyFileW carried over the read-only attribute, and DeleteFileW refuses a file that has
      // it.
      SetFileAttributesW(entry->path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(entry->path.c_str());
    }
  }
  state.entries.clear();
  // Fails without effect if something this run did not record is still in DIR.
  if (state.made) RemoveDirectoryW(state.path.c_str());
}

}  // namespace host
