// Cases of a parameterised test that print as their names. A test file
// brings it in beside its case types with `using testing_support::PrintTo;`,
// so that GoogleTest finds it there.
#pragma once

#include <ostream>

namespace testing_support {

template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace testing_support
