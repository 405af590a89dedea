#include "kept_name.h"

#include "dos_path.h"

namespace host {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string KeptName(std::string_view name) {
  std::string kept(name);
  if (!kept.empty()) kept.back() = kKeptMark;
  return kept;
}

std::string NameBesideKept(std::string_view keptName, std::string_view name) {
  if (name.empty() || name.back() == kKeptMark || !SameNameIgnoringCase(keptName, KeptName(name))) {
    return std::string(name);
  }
  std::string restored(keptName);
  char last = name.back();
  // The letter case of the letter nearest before the '~': the character
  // before it in every game file's name.
  for (std::size_t at = restored.size() - 1; at-- > 0;) {
    const char before = restored[at];
    if (!IsUpper(before) && !IsLower(before)) continue;
    if (IsUpper(before) && IsLower(last)) last = static_cast<char>(last - 'a' + 'A');
    if (IsLower(before) && IsUpper(last)) last = static_cast<char>(last - 'A' + 'a');
    break;
  }
  restored.back() = last;
  return restored;
}

}  // namespace host
