// Failures of the host that the machine cannot make on demand, injected
// through the table of system calls behind the file services: one call, on
// one file, at one of its calls (or every one).
#pragma once

#include <string>

namespace testing_support::host_faults {

enum class Call { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kUnlink, kRename };

// Which system call fails, on which file (the end of its host path), and at
// which of its calls on that file (0: every one). The first close of an old
// file is that of its existence probe, whose failure ends the program.
struct Fault {
  Call call;
  std::string file;
  int occurrence;
};

// Puts the faulty calls in place; RemoveFaults() puts the real ones back.
void InjectFault(const Fault& fault);
void RemoveFaults();

// How many calls the fault matched so far (so that a test sees it struck).
int MatchingCalls();

}  // namespace testing_support::host_faults
