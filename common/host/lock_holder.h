// Who holds the game lock that this run could not take: each host tells it
// in its own way, where it can.
#pragma once

#include <string>

namespace host {

// Who holds the flock on the directory behind `fd`, as far as the host
// tells, said as no more than it knows (see GameLock::holder); empty where
// it names no one.
std::string LockHolderOf(int fd);

}  // namespace host
