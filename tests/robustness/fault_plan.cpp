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
//             "N+" the N-th and every later one; behind "@call/file", counted
//             only after the first such call ("1@create/MAIL.TMP": the first
//             after the temporary file is made)
// action:     an errno name (EIO, ENOSPC, EACCES, EINVAL, EROFS, EDQUOT, EFBIG,
//             EPERM, ENXIO, EAGAIN) the call fails with, or "stop": the call is made, then
//             the program stops itself with SIGSTOP, for a test to kill it at
//             that moment
//
// QUELMYR_FAULT_LOG names a file to which every strike appends one line, so
// that a test can see that its fault struck.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "host/posix_calls.h"

namespace {

using testing_support::faults::Call;
using testing_support::faults::Fault;

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "QUELMYR_FAULTS: %s\n", why.c_str());
  std::_Exit(99);
}

Call CallNamed(const std::string& name) {
  static const std::map<std::string, Call> kCalls = {
      {"open", Call::kOpen},   {"create", Call::kCreate}, {"read", Call::kRead},     {"write", Call::kWrite},
      {"seek", Call::kSeek},   {"stat", Call::kStat},     {"lookup", Call::kLookup}, {"fsync", Call::kFsync},
      {"close", Call::kClose}, {"unlink", Call::kUnlink}, {"rename", Call::kRename}, {"lease", Call::kLease}};
  const auto found = kCalls.find(name);
  if (found == kCalls.end()) Refuse("unknown call " + name);
  return found->second;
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
    if (at != std::string::npos) {
      const std::string anchor = fields[2].substr(at + 1);
      const std::size_t slash = anchor.find('/');
      if (slash == std::string::npos) Refuse("expected call/file behind @, got " + anchor);
      fault.anchored = true;
      fault.anchorCall = CallNamed(anchor.substr(0, slash));
      fault.anchorFile = anchor.substr(slash + 1);
    }
    faults.push_back(fault);
  }
  return faults;
}

struct InjectAtStart {
  InjectAtStart() {
    const char* plan = std::getenv("QUELMYR_FAULTS");
    if (plan == nullptr || *plan == '\0') return;
    const std::vector<Fault> faults = PlanOf(plan);
    // The table must already hold the real calls: it is constant-initialised.
    if (host::posixCalls.open == nullptr) Refuse("the host's call table is not set up yet");
    testing_support::faults::InjectFaults(faults, std::getenv("QUELMYR_FAULT_LOG"));
  }
} injectAtStart;

}  // namespace
