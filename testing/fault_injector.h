// Failures of the host that the machine cannot make on demand, put into the
// table of system calls behind the file services: one call, on one file
// (the end of its host path), at one of its calls on that file or every
// one. Tests inject them in-process; the test-only programs convert16_faulty
// and convert17_faulty inject the plan they read from QUELMYR_FAULTS at
// start (tests/robustness/fault_plan.cpp). Free of GoogleTest, so that
// those programs can link it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_step.h"

namespace testing_support::faults {

// The steps as fault plans and the fault log name them.
struct StepName {
  Step step;
  std::string_view name;
};

// The names that fault plans and the fault log use. None is the name of a
// system call of the fault plans (the fault injector checks it), so that
// "@erase/MAIL.DAT" cannot be read as a call.
inline constexpr std::array<StepName, 13> kStepNames = {{
    {Step::kStart, "start"},
    {Step::kLook, "look"},
    {Step::kInUse, "in-use"},
    {Step::kRoom, "room"},
    {Step::kBackup, "backup"},
    {Step::kOpenOld, "open-old"},
    {Step::kMakeTemporary, "make-temporary"},
    {Step::kCopy, "copy"},
    {Step::kCloseFiles, "close-files"},
    {Step::kErase, "erase"},
    {Step::kPutInPlace, "put-in-place"},
    {Step::kLeftover, "leftover"},
    {Step::kStaleFiles, "stale-files"},
}};

// Each step at its own place, so that a step's name is found at once.
constexpr bool InStepOrder() {
  for (std::size_t k = 0; k < kStepNames.size(); ++k) {
    if (kStepNames[k].step != static_cast<Step>(k)) return false;
  }
  return true;
}
static_assert(InStepOrder(), "kStepNames lists the steps in their order");

constexpr std::string_view StepNameOf(Step step) {
  const auto at = static_cast<std::size_t>(step);
  return at < kStepNames.size() ? kStepNames[at].name : "?";
}

// kStat is the status of an open file (fstat), kLookup the status of a name
// in a directory (fstatat).
enum class Call {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kStat,
  kLookup,
  kFsync,
  kClose,
  kUnlink,
  kRename,
  kLease
};

// What a struck call does instead of its work.
constexpr int kStop = 0;  // the call is made, then the process stops itself with SIGSTOP

// Which system call fails, on which file, and at which of its calls on that
// file (from 1; 0: every one; with `onward`, that one and every later one),
// with which errno (or kStop). An empty file matches every file, those
// opened before the injection included. The first close of an old file is
// that of its existence probe, whose failure ends the program.
//
// With `anchored`, only the calls made after the first `anchorCall` on
// `anchorFile` count: a fault on a conversion's own calls, counted from the
// making of its temporary file, strikes the same call however many calls
// the looks before the first change make.
//
// With `inStep`, only the calls made while the run is in `step` count (the
// product marks its steps: common/run_step.h), and with a `stepFile` only in
// that step of a file whose DOS path ends so ("KING.DAT", "DATA/KING.DAT"):
// the fault strikes the same call of its step however many calls of its
// kind the run makes before the step, or in the steps of other files.
struct Fault {
  Call call;
  std::string file;
  int occurrence;
  int error;
  bool onward = false;
  bool anchored = false;
  Call anchorCall = Call::kCreate;
  std::string anchorFile = {};
  bool inStep = false;
  Step step = Step::kStart;
  std::string stepFile = {};
};

// The names of the calls and of the steps in the fault plans ("lookup",
// "erase"), from one table each.
const char* CallName(Call call);
std::optional<Call> CallNamed(std::string_view name);
std::optional<Step> StepNamed(std::string_view name);

// Puts the faulty calls in place, replacing any injected before. A strike
// appends a line to the file `logPath` when it is given: the path, the
// fault's count of matching calls, then the call as the whole run counts it
// and as its step counts it, both in the plans' syntax:
//   ".../DATA/MAIL.DAT 1 lookup:MAIL.DAT:9 lookup:MAIL.DAT:1@erase/DATA/MAIL.DAT"
// so that a test can see that its fault struck, and which call it struck.
// RemoveFaults() puts every real call of the table back, those a test set
// by hand too.
void InjectFaults(const std::vector<Fault>& faults, const char* logPath = nullptr);
inline void InjectFault(const Fault& fault) { InjectFaults({fault}); }
void RemoveFaults();

// How many calls the faults matched so far (so that a test sees one struck).
int MatchingCalls();

}  // namespace testing_support::faults
