// Test-only: linked into convert16_faulty and convert17_faulty, never into
// the shipped programs. At start it reads a fault plan from the environment
// and hands it to the fault injector (testing/fault_injector.h), so that the
// built program meets failures that the machine cannot make on demand.
//
//   QUELMYR_FAULTS="call:file:occurrence:action[;call:file:occurrence:action...]"
//
// call:       open, create, read, write, seek, stat (of an open file), lookup (of a
//             name), fsync, close, unlink, rename, lease (the look for another
//             process that has the file open)
// file:       the end of the host path concerned ("MAIL.TMP", "DATA" for the
//             directory itself)
// occurrence: which matching call strikes, from 1; 0 strikes every one, and
//             "N+" the N-th and every later one. Counted over the whole run,
//             unless behind it
//             "@step" counts only the calls made in that step of the run, of
//               every file ("lookup:MAIL.DAT:1@erase": the first lookup of
//               MAIL.DAT in the erase of the old file),
//             "@step/file" only those in that step of the file whose DOS
//               path ends so ("fsync:DATA:1@close-files/KING.DAT": the sync
//               of the directory as the king file's temporary file is closed),
//             "@call/file" only those after the first such call
//               ("1@create/MAIL.TMP": the first after the temporary file is
//               made).
//             A step anchor names the call by what the program is doing,
//             and so strikes the same call when a change of the program adds
//             calls of the kind elsewhere; prefer it. The steps, in their
//             order (common/run_step.h): start (before the look), look
//             (of each file), in-use, room, backup; then of each file either
//             open-old, make-temporary (made, closed, opened again, sought),
//             copy (counted, read, written), close-files, erase and
//             put-in-place (the rename), or leftover (an earlier run's
//             temporary file put in place or removed); at last stale-files
//             (convert16's erase of the files 0.16 no longer wants)
// action:     an errno name (EIO, ENOSPC, EACCES, EINVAL, EROFS, EDQUOT, EFBIG,
//             EPERM, ENXIO, EAGAIN) the call fails with, or "stop": the call is made, then
//             the program stops itself with SIGSTOP, for a test to kill it at
//             that moment
//
// QUELMYR_FAULT_LOG names a file to which every strike appends one line, so
// that a test can see that its fault struck, and which call: the call as
// the whole run counts it and as its step counts it, in this syntax
// (testing/fault_injector.h).
//
// A plan that cannot be read ends the program at once with status 99 and a
// line "QUELMYR_FAULTS: ..." on standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "run_step.h"

namespace {

using testing_support::faults::Call;
using testing_support::faults::Fault;
using testing_support::faults::kStepNames;
using testing_support::faults::StepName;

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "QUELMYR_FAULTS: %s\n", why.c_str());
  std::_Exit(99);
}

Call CallNamed(const std::string& name) {
  const std::optional<Call> call = testing_support::faults::CallNamed(name);
  if (!call) Refuse("unknown call " + name);
  return *call;
}

std::string StepList() {
  std::string list;
  for (const StepName& each : kStepNames) list += (list.empty() ? "" : ", ") + std::string(each.name);
  return list;
}

// "@step", "@step/file" or "@call/file" behind the count.
void TakeAnchor(const std::string& anchor, Fault& fault) {
  const std::size_t slash = anchor.find('/');
  const std::string name = anchor.substr(0, slash);
  const std::string file = slash == std::string::npos ? "" : anchor.substr(slash + 1);
  if (const std::optional<Step> step = testing_support::faults::StepNamed(name)) {
    fault.inStep = true;
    fault.step = *step;
    fault.stepFile = file;
    return;
  }
  const bool isACall = testing_support::faults::CallNamed(name).has_value();
  if (slash == std::string::npos && isACall) Refuse("expected a step, or call/file, behind @, got " + anchor);
  if (slash == std::string::npos)
    Refuse("unknown step " + name + " behind @ (the steps: " + StepList() + ")");
  if (!isACall) Refuse("unknown step or call " + name + " behind @");
  fault.anchored = true;
  fault.anchorCall = CallNamed(name);
  fault.anchorFile = file;
}

int ErrorNamed(const std::string& name) {
  static const std::map<std::string, int> kErrors = {{"stop", testing_support::faults::kStop},
                                                     {"EIO", EIO},
                                                     {"ENOSPC", ENOSPC},
                                                     {"EACCES", EACCES},
                                                     {"EINVAL", EINVAL},
                                                     {"EROFS", EROFS},
                                                     {"EDQUOT", EDQUOT},
                                                     {"EFBIG", EFBIG},
                                                     {"EPERM", EPERM},
                                                     {"ENXIO", ENXIO},
                                                     {"EAGAIN", EAGAIN}};
  const auto found = kErrors.find(name);
  if (found == kErrors.end()) Refuse("unknown action " + name);
  return found->second;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::vector<Fault> PlanOf(const std::string& plan) {
  std::vector<Fault> faults;
  for (const std::string& entry : Split(plan, ';')) {
    if (entry.empty()) continue;
    const std::vector<std::string> fields = Split(entry, ':');
    if (fields.size() != 4) Refuse("expected call:file:occurrence:action, got " + entry);
    const std::size_t at = fields[2].find('@');
    const std::string count = fields[2].substr(0, at);
    Fault fault{CallNamed(fields[0]), fields[1], std::atoi(count.c_str()), ErrorNamed(fields[3]),
                count.ends_with('+')};
    if (at != std::string::npos) TakeAnchor(fields[2].substr(at + 1), fault);
    faults.push_back(fault);
  }
  return faults;
}

struct InjectAtStart {
  InjectAtStart() {
    const char* plan = std::getenv("QUELMYR_FAULTS");
    if (plan == nullptr || *plan == '\0') return;
    const std::vector<Fault> faults = PlanOf(plan);
    testing_support::faults::InjectFaults(faults, std::getenv("QUELMYR_FAULT_LOG"));
  }
} injectAtStart;

}  // namespace
