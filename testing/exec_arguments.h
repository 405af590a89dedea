// What a test hands to execve when it starts a built program: the
// environment the program finds, and the arrays of C strings.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The test's own environment without the variables named in `dropped`, then
// the `fixed` settings, then the `overrides`, each of which replaces an
// earlier setting of its name. Entries are "NAME=value".
std::vector<std::string> ChildEnvironment(std::initializer_list<const char*> dropped,
                                          std::initializer_list<const char*> fixed,
                                          const std::vector<std::pair<std::string, std::string>>& overrides);

// Pointers to the texts, ended by a null pointer, as execve takes them. They
// stay valid while `texts` is neither changed nor destroyed.
std::vector<char*> ExecArray(std::vector<std::string>& texts);

}  // namespace testing_support
