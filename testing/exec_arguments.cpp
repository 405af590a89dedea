/*
 * Prepares the environment entries and the null-terminated pointer array for starting a child
 * program.
 */
#include "exec_arguments.h"

extern char** environ;

namespace testing_support {

std::vector<std::string> ChildEnvironment(std::initializer_list<const char*> dropped,
                                          std::initializer_list<const char*> fixed,
                                          const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    bool isDropped = false;
    for (const char* drop : dropped) isDropped = isDropped || name == drop;
    if (!isDropped) result.push_back(variable);
  }
  // These are appended without a search for the same name; a caller who wants to replace an
  // inherited variable also lists it in `dropped`.
  for (const char* setting : fixed) result.push_back(setting);
  for (const auto& [name, value] : overrides) {
    // Named again: clang 14 cannot capture a structured binding.
    const std::string prefix = name + "=";
    // The "=" in the prefix keeps longer names apart: overriding PATH leaves PATH_X=1 alone. Of
    // two overrides with one name, the later wins.
    std::erase_if(result, [&prefix](const std::string& v) { return v.rfind(prefix, 0) == 0; });
    result.push_back(prefix + value);
  }
  return result;
}

std::vector<char*> ExecArray(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  // The pointers lead into the strings themselves, hence the non-const parameter.
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace testing_support
