// The host's file services in DOS terms. Paths are DOS paths (backslash
// separators, relative to the current directory, names that ignore case);
// every failure comes back as a DOS error code, with the raw host error
// beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_identity.h"

namespace host {

struct Outcome {
  int code = 0;       // 0 for success, else a DOS error code
  int hostError = 0;  // the host's own error number, 0 when there is none
  bool ok() const { return code == 0; }
};

// An open host file. Its identity stays after it is closed.
struct FileHandle {
  // The host's own handle, opaque to the code above the host layer: a file
  // descriptor, or a Windows HANDLE; kClosed when the file is not open.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t native = kClosed;
  std::string hostPath;
  bool written = false;    // created or written since it was opened
  bool temporary = false;  // a temporary file: created, or opened without following a link
  bool made = false;       // created by CreateFile, nothing written into it yet
  bool syncOwed = false;   // closed as made: its next close syncs it (POSIX)
  int writeOutError = 0;   // a failure of the write-out seen early, for CloseFile
  FileIdentity identity;
  // The open directory that holds the file (POSIX), for the sync of its
  // entry; opaque above the host layer.
  std::intptr_t directory = kClosed;
  bool isOpen() const { return native != kClosed; }
};

enum class OpenMode {
  kReadWrite,
  kReadOnly,
  kReadWriteNoLink,  // a temporary file: a symbolic link at the path is refused (code 5)
};

// Opens an existing regular file. Anything but a regular file (a directory,
// a device, a pipe) is refused before it is opened (code 5), and so is a
// read-write open of a read-only file. With an identity (a temporary file
// opened again), only that very file is opened: anything else at the path
// gives code 5.
Outcome OpenFile(std::string_view dosPath, OpenMode mode, FileHandle& file,
                 const FileIdentity* expected = nullptr);

// What stands at the path of a record file, looked at once through one
// open for reading that never waits: a regular file, then open in `file`;
// nothing, only where the name is not there (or its directory cannot be
// opened: it counts as missing); in use, where another process holds a
// lease on it (the open would wait for it); something that is no regular
// file; or a file that cannot be opened, and why. Never a skip for a file
// that is there in a directory that can be opened.
struct RecordFileLook {
  enum class Kind { kFile, kMissing, kNotAFile, kCannotOpen, kInUse };
  Kind kind = Kind::kMissing;
  Outcome outcome;   // of the open, where it failed (code 5 for kNotAFile)
  std::string what;  // kNotAFile: "a directory", "a pipe", "a character device", as StandingEntry says
  std::uint64_t size = 0;
  bool readOnly = false;  // without its owner's write bit (the DOS read-only attribute)
  FileIdentity identity;
  // kMissing: the host's error of a directory on the way that is there but
  // cannot be opened (no right to enter it), which makes the file no missing
  // one; 0 where the directory is not there (or the host cannot tell).
  int directoryError = 0;
};
RecordFileLook OpenToLook(std::string_view dosPath, FileHandle& file);

// Whether a failed open failed because another process holds the file: a
// lease that the open would wait for (Linux), an open that shares nothing
// (Windows).
bool HeldByAnotherProcess(const Outcome& outcome);

// Makes a new, empty file for reading and writing, this run's own: whatever
// stands at the path is removed first (a read-only file, a directory or a
// symbolic link is refused instead, code 5; a link is never followed), and
// the file is made with an exclusive create, readable by its owner alone
// until its Close gives it its mode.
Outcome CreateFile(std::string_view dosPath, FileHandle& file);

// Reads up to `size` bytes at `offset`, fewer at the end of the file; `got`
// tells how many.
Outcome ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);

// Writes `size` bytes at `offset`; fewer is a failure (code 101).
Outcome WriteAt(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size);

// Cache hints for a stream of records, so that the disk works while the
// program does, the sync at Close finds little left to do, and a file of any
// size passes through a small part of the host's memory. The sync at Close
// is what makes the data durable, and what reports a failure, also one that
// ReleaseWritten saw first.
//
// StartWriteOut starts writing out `size` bytes at `offset`, without
// waiting. ReleaseWritten waits for bytes whose write-out was started and
// lets the host drop them from its cache; ReleaseRead does the same for
// bytes already read.
void StartWriteOut(FileHandle& file, std::uint64_t offset, std::uint64_t size);
void ReleaseWritten(FileHandle& file, std::uint64_t offset, std::uint64_t size);
void ReleaseRead(FileHandle& file, std::uint64_t offset, std::uint64_t size);

// Moves the file's position; a place past the end is accepted.
Outcome SeekTo(FileHandle& file, std::uint64_t offset);

Outcome FileSize(FileHandle& file, std::uint64_t& size);

// The space free for this program on the disk of a directory, in bytes: as
// much as the account that does the work may fill. A file system that
// reports no size at all (no blocks, as some FUSE drivers and a RAM disk
// without a limit report; a total of 0 on Windows) tells no free space
// either: `told` is false.
struct FreeRoom {
  Outcome outcome;  // of the look
  bool told = false;
  std::uint64_t bytes = 0;
};
FreeRoom FreeSpace(std::string_view dosDirectory);

// Whether this program may make and erase files in a directory, as far as
// the host tells without trying (always true where it cannot tell).
bool DirectoryWritable(std::string_view dosDirectory);

// Closes the file. A file that was written is first synced to stable storage,
// its directory entry too. A file closed as it was made, with nothing
// written into it, owes that sync to its next close (POSIX), which makes
// its data and its entry durable together: the temporary file, closed once
// made and opened again for its records, is synced once, when they are in.
//
// A temporary file takes the place of the file being converted beside it
// (the last file of its directory opened for reading and writing), so before
// its sync it takes that file's owner, group, permission bits (never the
// set-user-ID and set-group-ID bits), ACLs and extended attributes, those
// of the file a link points to, through its handle: the ACL whatever else
// the file holds, the other extended attributes up to 1 MiB with their
// names. What is past that bound, and what the host or the file system
// cannot keep (no owners on FAT, an owner a non-root operator may not give,
// an owner a user namespace does not map), is said in one line on standard
// error for each kind, once per file, and the close goes on.
Outcome CloseFile(FileHandle& file);

// Erases a closed file. A read-only file or a directory: code 5. With an
// identity (the file being converted, which the run opened), only that file
// may go: a path that now leads to another file gives code 5 and erases
// nothing; and the file then stays under its name until its temporary file
// is renamed onto it, which replaces it in one step (or, where the file
// system cannot, once it stepped aside under its kept name), so that at no
// moment is the file gone: it stands under its name or under its kept
// name. An erase that no rename follows leaves the file where it is.
Outcome EraseFile(std::string_view dosPath, const FileIdentity* expected = nullptr);

// Gives a closed file a new path; never replaces a file that this run did
// not erase (code 5). A file renamed onto one that the run erased takes its
// place in one step (a POSIX rename over the name, MoveFileEx with replace
// and write-through), once that file is checked to be still the one the run
// opened. Only where the file system cannot replace a name (a POSIX rename
// over it is refused) does the old file step aside first, under its kept
// name (KeptPath), never onto anything that stands there (code 5, and the
// old file stays under its name); then the file is renamed onto the free
// name, the directory synced, and the kept file removed, the directory
// synced again. A cut or a failure at any step leaves the old file under
// its name; or the old file under its kept name and the file being renamed
// whole at its old path, which this run no longer removes, for a later run
// to put in place (PutLeftoverInPlace); or the renamed file under the new
// name, the kept file perhaps beside it. The renamed file takes the erased
// file's host spelling (and, on Windows, its attributes). With an identity,
// only the file that was made or opened under it is renamed: anything else
// at the old path gives code 5 and is left.
Outcome RenameFile(std::string_view oldDosPath, std::string_view newDosPath,
                   const FileIdentity* expected = nullptr);

// A RenameFile that failed only at its last step, the sync of the directory
// once the file stood under its new name: the file is there, but a power
// loss before the directory reaches the disk could lose the rename. The
// failure stored right after that rename takes it (io_result.h), so that
// its line says what happened; any other rename forgets it. Empty where the
// last RenameFile did not fail so.
struct UnsyncedRename {
  std::string newDosPath;  // the name the file stands under ("DATA\MAIL.DAT")
  Outcome sync;            // the failure of the directory's sync
};
std::optional<UnsyncedRename> TakeUnsyncedRename();

// The DOS path of the kept name of a file: the path with the last
// character of its name turned into '~' ("DATA\\MAIL.DAT" gives
// "DATA\\MAIL.DA~"). A name that ends in '~' is its own kept name. On the
// host the kept file takes the old file's spelling ("mail.dat" steps aside
// as "mail.da~"). Pure: it looks at no file.
std::string KeptPath(std::string_view dosPath);

// Puts a whole temporary file that an earlier run left in place of its
// missing file: renames `tmpDosPath` onto `dosPath`, never replacing
// anything that stands there in any spelling (code 5), syncs the directory,
// then removes the kept file at `keptDosPath` where one is there and syncs
// the directory again. The file takes the spelling of the kept file, its
// '~' turned back into the last letter of its name in the letter case of
// the character before it, or of the nearest letter before it ("mail.da~"
// gives "mail.dat"); without a kept file, the spelling `dosPath` gives. A
// temporary file that is no regular file, or a directory or another special
// file at the kept name: code 5, nothing changed. Whether the temporary
// file is whole is for the caller to prove first (as many records as the
// kept file). `inPlace`, where given, tells whether the file took the name,
// also where a step after that (a sync, the kept file's removal) failed.
Outcome PutLeftoverInPlace(std::string_view tmpDosPath, std::string_view dosPath,
                           std::string_view keptDosPath, bool* inPlace = nullptr);

// Removes the temporary files that this run made and that took no other
// file's place, each only while its path still leads to the file that was
// made; one line on standard error for each. A temporary file whose old
// file stepped aside under its kept name for it is kept: the name is
// missing, and the two of them are what a later run puts in place. No
// temporary file that holds the only copy of records is ever removed. The
// end of a run that failed calls it, so that no failed run leaves a disk
// full of its work.
void RemoveUnfinishedTemporaryFiles();

// The same for the one temporary file made under `identity`, as soon as its
// file's conversion has failed and the run goes on; nothing when it took
// its old file's place, its old file stepped aside for it, or it is gone.
void RemoveUnfinishedTemporaryFile(const FileIdentity& identity);

// Whether another process holds a file open (the game still running), as
// far as the host can tell: on Linux a write lease, which is granted only
// while no other process has the file open, taken and given back at once;
// on Windows an open that shares nothing. kUnknown where the host cannot
// tell (a file system without leases, a file of another account), with the
// host's error. A file that is not there, cannot be opened or is no regular
// file counts as free: its conversion meets that in its own words.
enum class FileUse { kFree, kInUse, kUnknown };
struct UseOfFile {
  FileUse use = FileUse::kFree;
  int hostError = 0;
};
UseOfFile LookForOtherUsers(std::string_view dosPath);

// What stands at a path, neither followed nor opened: for the report of a
// temporary file or a kept file that an earlier run left.
struct StandingEntry {
  enum class Kind { kNone, kFile, kReadOnlyFile, kDirectory, kLink, kOther };
  Kind kind = Kind::kNone;
  std::string name;  // the entry's name as its directory spells it; empty for kNone
  // For a line that names it: "a directory", "a link", "a pipe", "a socket",
  // "a character device", "a block device" ("a special file" for any other
  // kind); empty for a file.
  std::string what;
  FileIdentity identity;    // of the entry itself; unknown for kNone
  std::uint64_t links = 0;  // its hard links (1 on Windows where the host does not tell); 0 for kNone
  std::uint64_t size = 0;
  std::uint64_t freed = 0;  // the bytes its removal gives back to the disk
  std::string owner;        // "uid 0 (root)", "BUILTIN\Administrators"; empty where unknown
  // The host's error where the look itself failed for another reason than
  // that nothing is there (an I/O error, say): kind is then kNone, though
  // something may stand there.
  int hostError = 0;
};
StandingEntry LookAtEntry(std::string_view dosPath);

// Whether EraseFile would erase the file, as far as the host tells without
// trying: code 5 for a read-only file, a directory, or a directory that
// does not let this account remove the entry (it decides, not the file's
// owner). On Windows only the attributes tell.
Outcome EraseAllowed(std::string_view dosPath);

// Whether the DOS directory ("DATA") is there.
bool DirectoryFound(std::string_view dosDirectory);

// 0 when the DOS directory is there and can be opened, or is not there at
// all; else the host's error of a directory that is there and cannot be
// opened (no right to enter it, say), which is no missing directory.
int DirectoryOpenError(std::string_view dosDirectory);

}  // namespace host
