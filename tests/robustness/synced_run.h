// A built program run to its end under ptrace, with its file system made
// to commit (syncfs) right after each of its system calls that adds,
// removes or moves a name: a journalling file system commits on its own
// at any moment (its commit timer, another program's sync), so a power cut
// may find any of these steps committed without the ones after it.
#pragma once

#include <string>

#include "run_program.h"

namespace power_loss {

struct SyncedRun {
  testing_support::RunResult result;  // output and errors together in `output`
  int syncs = 0;                      // the commits made
  std::string why;                    // not empty: the program could not be traced
};

// Runs `options.program` (standard input from /dev/null: `options.input`
// is not used) and syncs the file system that holds `fileSystem`.
SyncedRun RunSyncingAtNameChanges(const testing_support::RunOptions& options, const std::string& fileSystem);

}  // namespace power_loss
