#include "runtime_error_report.h"

#include <regex>

namespace testing_support {

testing::AssertionResult EndsWithReport(const std::string& output, const std::string& code) {
  const std::regex report("Runtime error " + code + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  if (std::regex_search(output, report)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no \"Runtime error " << code
                                     << " at XXXX:XXXX.\" at the end of:\n" << output;
}

}  // namespace testing_support
