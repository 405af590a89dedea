// DOS paths on the host: backslash separators, relative to the current
// directory, names that ignore case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct HostPath {
  std::string path;            // the host path, "." based
  std::string directory;       // the host path of its directory
  bool directoryFound = true;  // every directory on the way exists
};

// Each component is matched against the host directory: the entry with the
// exact spelling wins; otherwise the entry that matches ignoring ASCII case
// (the first in byte order when several do). A component that matches nothing
// keeps the program's spelling.
HostPath ResolveDosPath(std::string_view dosPath);

// The current directory is the game directory for the rest of the process
// (the program changes it no more once it holds the game's lock): its handle
// is opened now, where it is not yet, and no longer checked against "." at
// each path. Without it, each path first makes sure that the current
// directory is still the one the handles were opened in (in-process tests
// move between directories).
void KeepGameDirectory();

// Equal ignoring ASCII case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The names between the separators (backslash or slash); empty names, as in
// "DATA\\MAIL.DAT" or a leading separator, are left out.
std::vector<std::string> SplitDosPath(std::string_view dosPath);

}  // namespace host
