// What every host does alike with a DOS path.
#include "dos_path.h"

namespace host {
namespace {

// Only the 26 ASCII letters change; bytes above 0x7F come back as they are, whatever the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string> SplitDosPath(std::string_view dosPath) {
  std::vector<std::string> components;
  std::string current;
  for (char c : dosPath) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) components.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // No separator follows the last name, so the loop leaves it in `current`: "DATA\MAIL.DAT" has
  // stored only "DATA" by here.
  if (!current.empty()) components.push_back(current);
  return components;
}

}  // namespace host
