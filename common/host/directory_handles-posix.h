// DOS paths placed in open directory handles. The game directory and each
// directory below it that a path names (DATA) are resolved once and opened
// as handles; every file operation then acts relative to its directory's
// handle, so that a directory renamed, exchanged or replaced by a link
// while the run goes on can never send an operation elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct PlacedPath {
  int directory = -1;          // the open handle of the directory that holds the entry
  std::string name;            // the entry in it, as the directory spells it
  std::string path;            // the host path, for messages ("DATA/USERS.DAT")
  std::string directoryPath;   // the host path of the directory ("DATA", ".")
  bool directoryFound = true;  // every directory on the way exists
  int directoryError = 0;      // else the host's error of the directory that could not be opened
};

// Places the path: every directory on the way is matched ignoring case (the
// exact spelling first) and opened once, the first time a path names it;
// the entry's name is matched in the last directory (a name that matches
// nothing keeps the program's spelling). The handles stay open to the end
// of the process, or until the current directory changes.
PlacedPath PlaceDosPath(std::string_view dosPath);

// After the run took the account it works as: every directory handle
// opened so far below the game directory is opened again, from the handle
// of the directory that holds it, with that account's rights, and must be
// the very directory it was (device and inode); the new handles take the
// old ones' place. The account cannot then reach through the handles a
// directory that only the rights the run had before could pass.
struct Reopened {
  bool ok = true;
  std::string path;  // else the directory ("DATA")
  int error = 0;     // the host's error of its open, or 0 when another directory stands there
};
Reopened ReopenDirectoriesAsThisAccount();

// From now on every directory that a placement opens for the first time
// must pass `admit` (given its handle and host path); one that does not is
// closed and counts as not found, with `directoryError` EACCES.
void AdmitDirectoriesBy(bool (*admit)(int directory, const std::string& path));

// The host path of a directory handle that PlaceDosPath opened, or "" when
// the descriptor is not one of them.
std::string DirectoryPathOf(int fd);

// The host path of an entry of a directory handle, for messages.
std::string PathAt(int directory, std::string_view name);

}  // namespace host
