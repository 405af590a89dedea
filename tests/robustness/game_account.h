// What the tests that run the programs as root beside the game's own account
// share: a scratch directory that every account may pass through, and a game
// directory given to that account.
#pragma once

#include <string>
#include <sys/types.h>

#include "temp_dir.h"

namespace robustness {

// A scratch directory that every account may pass through, as /srv is.
struct PassableScratch : testing_support::TempDir {
  PassableScratch();
};

// Gives everything below `directory`, itself included, to the account `uid`
// (as its owner and its group, uid and gid alike); a failure fails the test.
void GiveTo(const std::string& directory, uid_t uid);

}  // namespace robustness
