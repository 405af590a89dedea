/*
 * Turns the bytes of a terminal into one DOS key per call. The decoder reads a first byte, answers
 * plain characters at once, and after an Escape gathers parameter bytes up to a final byte, which
 * a lookup then maps to a scan code. No state is kept between calls: a dropped sequence starts the
 * loop over, so a call returns only with a key, an interrupt or the end of the input.
 */
#include "key_decoder.h"

#include <string>

#include "dos_keys.h"

namespace host {

namespace {

using dos_key::kBackspace;
using dos_key::kEnter;
using dos_key::kEscape;

DosKey Character(std::uint8_t code) { return DosKey{code, 0, false}; }
DosKey Extended(std::uint8_t scan) { return DosKey{0, scan, false}; }
DosKey Interrupted() { return DosKey{0, 0, true}; }

// The key of a sequence ESC [ params final or ESC O final; 0 when unknown.
std::uint8_t ScanForSequence(const std::string& params, int final) {
  switch (final) {
    case 'A':
      return dos_scan::kUp;
    case 'B':
      return dos_scan::kDown;
    case 'C':
      return dos_scan::kRight;
    case 'D':
      return dos_scan::kLeft;
    case 'H':
      return dos_scan::kHome;
    case 'F':
      return dos_scan::kEnd;
    case 'P':
      return dos_scan::kF1;
    case 'Q':
      return dos_scan::kF1 + 1;
    case 'R':
      return dos_scan::kF1 + 2;
    case 'S':
      return dos_scan::kF1 + 3;
    // Here the number in the parameters names the key, not the final byte.
    case '~':
      break;
    default:
      return 0;
  }
  // ESC [ n ~ and ESC [ n ; modifiers ~
  int number = 0;
  // Stops at the ';', so "5;2" gives 5 and the modifiers are ignored. Empty parameters leave 0,
  // which matches no key.
  for (char c : params) {
    if (c == ';') break;
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  switch (number) {
    case 1:
    case 7:
      return dos_scan::kHome;
    case 2:
      return dos_scan::kIns;
    case 3:
      return dos_scan::kDel;
    case 4:
    case 8:
      return dos_scan::kEnd;
    case 5:
      return dos_scan::kPgUp;
    case 6:
      return dos_scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(dos_scan::kF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbers skip 16, so F6 starts afresh at 17: 18 gives kF1 + 6, which is F7.
      return static_cast<std::uint8_t>(dos_scan::kF1 + 5 + number - 17);
    case 23:
      return dos_scan::kF11;
    case 24:
      return dos_scan::kF12;
    default:
      return 0;
  }
}

}  // namespace

DosKey DecodeTerminalKey(KeyByteSource& source) {
  for (;;) {
    const int first = source.Next(-1);
    // Must come before the test for negative values, since kInterrupted is negative too and would
    // otherwise pass for the end of the input.
    if (first == KeyByteSource::kInterrupted) return Interrupted();
    if (first < 0) return DosKey{kEnter, 0, false, true};  // the end of the input answers as Enter
    if (first == '\r' || first == '\n') return Character(kEnter);
    if (first == 0x7F) return Character(kBackspace);
    if (first != kEscape) return Character(static_cast<std::uint8_t>(first));

    const int intro = source.Next(kEscapeWaitMs);
    if (intro == KeyByteSource::kInterrupted) return Interrupted();
    if (intro < 0) return Character(kEscape);
    if (intro != '[' && intro != 'O') continue;  // Alt and a key: dropped

    std::string params;
    int c = source.Next(kEscapeWaitMs);
    if (intro == '[' && c == '[') {
      // The Linux console's F1 to F5: ESC [ [ A to E.
      const int letter = source.Next(kEscapeWaitMs);
      if (letter >= 'A' && letter <= 'E') {
        return Extended(static_cast<std::uint8_t>(dos_scan::kF1 + letter - 'A'));
      }
      if (letter == KeyByteSource::kInterrupted) return Interrupted();
      continue;
    }
    // A timeout or the end is negative and so ends this loop as well. For ESC [ 1 ; 5 A it gathers
    // "1;5" and leaves 'A' as the final byte.
    while (c >= 0x20 && c <= 0x3F) {  // parameter and intermediate bytes
      params.push_back(static_cast<char>(c));
      c = source.Next(kEscapeWaitMs);
    }
    if (c == KeyByteSource::kInterrupted) return Interrupted();
    if (c < 0x40 || c > 0x7E) continue;  // cut short: dropped
    const std::uint8_t key = ScanForSequence(params, c);
    if (key != 0) return Extended(key);
    // Unknown sequence: dropped whole; wait for the next key.
  }
}

}  // namespace host
