// Keys from a terminal's byte stream, as the DOS keyboard gives them: Enter is
// 13 whether the terminal sends CR or LF, and keys without a character
// (arrows, function keys, Home, End...) give code 0 with their scan code.
#pragma once

#include "console_device.h"

namespace host {

// Where the bytes come from. Next() waits up to timeoutMs (forever when it is
// negative) and gives a byte 0..255 or one of the values below.
class KeyByteSource {
 public:
  static constexpr int kTimeout = -1;
  static constexpr int kEnd = -2;
  static constexpr int kInterrupted = -3;

  virtual ~KeyByteSource() = default;
  virtual int Next(int timeoutMs) = 0;
};

// How long a lone Escape is waited on before it counts as the Escape key,
// and how long the rest of a sequence may take.
inline constexpr int kEscapeWaitMs = 50;

// Reads one key. A lone Escape gives 27; a known sequence gives its key;
// unknown sequences are dropped whole. The end of the input answers as Enter,
// with its flag set.
DosKey DecodeTerminalKey(KeyByteSource& source);

}  // namespace host
