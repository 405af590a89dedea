/*
 * Works out progress output from its arguments alone, keeping no state: the caller must remember
 * the length last shown.
 */
#include "progress_drawing.h"

#include <cstring>

namespace host {

bool ProgressDrawn(const char* term, bool screenIsTerminal) {
  return screenIsTerminal && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

bool ProgressFits(std::size_t end, unsigned columns) { return columns == 0 || end < columns; }

std::string ProgressBytes(std::size_t shownLength, std::string_view text) {
  std::string bytes(shownLength, '\b');
  bytes += text;
  if (shownLength > text.size()) {
    // With 5 shown and "42%" new, 2 spaces wipe the leftovers and 2 backspaces return.
    const std::size_t beyond = shownLength - text.size();
    bytes.append(beyond, ' ');
    bytes.append(beyond, '\b');
  }
  return bytes;
}

}  // namespace host
