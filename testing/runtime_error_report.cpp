/*
 * Builds the runtime error line for a code, as plain text and as a regular expression, and checks
 * that a program's output ends with it.
 */
#include "runtime_error_report.h"

#include <cstdio>
#include <regex>

namespace testing_support {

std::string ReportStart(int code) {
  char digits[8];
  // Pads to three digits: 5 gives 005.
  std::snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at ";
}

std::string ReportPattern(int code) { return ReportStart(code) + kReportAddress + "\\.\n"; }

testing::AssertionResult EndsWithReport(const std::string& output, const std::string& code) {
  const std::regex report(ReportPattern(std::stoi(code)) + "$");
  if (std::regex_search(output, report)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no \"Runtime error " << code << " at XXXX:XXXX.\" at the end of:\n"
                                     << output;
}

}  // namespace testing_support
