// The program's current directory, which the fixed paths of the game are
// relative to.
#pragma once

#include <string>

namespace host {

// Makes `path` (a host path, as the operator typed it) the current
// directory; 0, or the host's error number.
int ChangeDirectory(const std::string& path);

// The current directory as a host path, for messages; empty when the host
// cannot tell.
std::string CurrentDirectory();

}  // namespace host
