/*
 * Queues typed keys and hands them back in order, while writes and clears go to a transcript, the
 * DOS attribute byte split into its parts.
 */
#include "memory_console.h"

#include "host/dos_keys.h"

namespace testing_support {

using host::DosKey;
using host::dos_key::kEnter;

void MemoryConsole::Type(std::string_view keys) {
  for (char c : keys) {
    keys_.push_back(DosKey{static_cast<std::uint8_t>(c == '\n' ? kEnter : c), 0, false});
  }
}

void MemoryConsole::TypeExtended(std::uint8_t scan) { keys_.push_back(DosKey{0, scan, false}); }

bool MemoryConsole::Write(std::string_view text, std::uint8_t attribute) {
  // A refused write leaves the transcript as it was.
  if (failWrites_) return false;
  // Attribute 0x9E, for example, gives colour 14, the high bit set and background 1.
  screen_.Add(text, attribute & 0x0F, (attribute & 0x80) != 0, (attribute & 0x70) >> 4);
  return true;
}

bool MemoryConsole::Clear(std::uint8_t attribute) {
  if (failWrites_) return false;
  screen_.Clear((attribute & 0x70) >> 4);
  return true;
}

DosKey MemoryConsole::ReadKey() {
  if (keys_.empty()) return DosKey{kEnter, 0, false, true};  // the end of the input
  const DosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace testing_support
