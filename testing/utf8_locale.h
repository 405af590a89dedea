// Whether the machine has the C.UTF-8 locale, which the tests of UTF-8
// output need.
#pragma once

namespace testing_support {

bool HaveUtf8Locale();

}  // namespace testing_support
