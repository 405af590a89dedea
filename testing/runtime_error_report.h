// The line a converter ends with when it stops on a run-time error, as its
// DOS original did: "Runtime error NNN at SSSS:OOOO.".
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The address in the report, as a regular expression.
inline const std::string kReportAddress = "[0-9A-F]{4}:[0-9A-F]{4}";

// The report of the error `code` up to its address: "Runtime error 005 at ".
std::string ReportStart(int code);
// The whole line, at any address, as a regular expression.
std::string ReportPattern(int code);

// `output` ends with the report of the error `code` ("005", "101", ...) at
// any address.
testing::AssertionResult EndsWithReport(const std::string& output, const std::string& code);

}  // namespace testing_support
