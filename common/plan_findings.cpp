#include "plan_findings.h"

#include <cctype>

#include "host/dos_errors.h"
#include "console_kit.h"
#include "io_result.h"

std::string HostText(const host::Outcome& outcome) { return FailureCause(outcome.code, outcome.hostError); }

Finding Stopping(const std::string& text, const std::string& whatToDo, Stop stop, int code) {
  std::string next = whatToDo;
  if (!next.empty()) next[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(next[0])));
  return Finding{text + "; " + whatToDo + ".",
                 text + ". No file was touched. " + next + ", then run the program again.", stop, code};
}

// A step of the conversion that the look knows would fail with `code`
// ends the run as the conversion would meet it: the program that ends at
// the first failure ends with its report; where the steps alert and go on,
// a failed open of a file whose count then ends the program ends with the
// report for 103 (the count of a file that is not open); else the closing
// warning follows.
Finding WouldFail(const Upgrade& upgrade, const UpgradeFile& file, FileStep step, int code,
                  const std::string& text, const std::string& whatToDo) {
  Finding finding = upgrade.alert == nullptr ? Stopping(text, whatToDo, Stop::kReport, code)
                    : step == FileStep::kOpenOld && file.countFailureEnds
                        ? Stopping(text, whatToDo, Stop::kReport, dos_code::kFileNotOpen)
                        : Stopping(text, whatToDo, Stop::kWarning);
  if (step == FileStep::kOpenOld || step == FileStep::kCreateTmp) finding.metBy = &file;
  return finding;
}

Finding InUse(const std::string& path) {
  const std::string text = path + " is open in another process (is the game still running?)";
  return Finding{text + "; stop the game before the upgrade.",
                 text + ". Stop the game first, then run the program again. No file was touched.",
                 Stop::kInUse};
}

std::string Grouped(std::uint64_t value) { return GroupDigits(IntToText(static_cast<std::int64_t>(value))); }

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + " " + (count == 1 ? one : many);
}
