// What the tests that run the programs as root beside the game's own account
// share: a scratch directory that every account may pass through, and a game
// directory given to that account.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace robustness {

// A scratch directory that every account may pass through, as /srv is.
struct PassableScratch : testing_support::TempDir {
  PassableScratch();
};

// Gives everything below `directory`, itself included, to the account `uid`
// (as its owner and its group, uid and gid alike); a failure fails the test.
void GiveTo(const std::string& directory, uid_t uid);

// Runs `command` (a program and its arguments, or a wrapper such as
// prlimit and then them) in `directory` as the account `uid`, its uid and
// gid alike and no other groups, through setpriv: `keys` on standard input.
testing_support::RunResult RunAsAccount(
    uid_t uid, const std::vector<std::string>& command, const std::string& directory,
    const std::string& keys = "", const std::vector<std::pair<std::string, std::string>>& environment = {});

// Why a test that runs a program as a second account cannot run here (it
// needs root and setpriv); empty when it can.
std::string WhyNoSecondAccount();

// Why another account cannot start the program at `path` by itself (a
// directory on the way that only its owner may pass, as a clone in a
// directory of mode 0700): setpriv starts it with root's rights still at
// hand, but a program that the account starts in turn (prlimit's) has
// none. Empty when every directory on the way lets everyone pass.
std::string WhyTheAccountCannotReach(const std::string& path);

// The program at `path`, or, where another account cannot start it by
// itself, a copy of it in `scratch` that every account may start.
std::string StartableByAnyAccount(const std::string& path, const PassableScratch& scratch);

}  // namespace robustness
