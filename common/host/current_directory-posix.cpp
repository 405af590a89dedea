#include "current_directory.h"

#include <cerrno>
#include <unistd.h>

namespace host {

int ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace host
