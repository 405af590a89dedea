// The line a converter ends with when it stops on a run-time error, as its
// DOS original did: "Runtime error NNN at SSSS:OOOO.".
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// `output` ends with the report of the error `code` ("005", "101", ...) at
// any address.
testing::AssertionResult EndsWithReport(const std::string& output, const std::string& code);

}  // namespace testing_support
