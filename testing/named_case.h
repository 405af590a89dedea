// Cases of a parameterised test that print as their names and give them to
// GoogleTest as the names of the tests. A test file brings the printer in
// beside its case types with `using testing_support::PrintTo;`, so that
// GoogleTest finds it there, and names the instances with CaseName():
//
//   INSTANTIATE_TEST_SUITE_P(Steps, Faults, testing::ValuesIn(kCases),
//                            testing_support::CaseName());
#pragma once

#include <ostream>
#include <string>

namespace testing_support {

template <typename Case>
concept NamedCase = requires(const Case& c) {
  c.name;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P: each case's `name`.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace testing_support
