// What the operator sees, as one text: the characters written, with a mark
// "{n}" wherever the colour of the characters changes (n the DOS colour
// number 0 to 15, "{n+blink}" when blinking, "{-}" for the terminal's own),
// and "{clear}" where the screen is cleared. Line ends carry no colour.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class TranscriptBuilder {
 public:
  static constexpr int kTerminalColour = -1;

  void Add(std::string_view text, int colour, bool blink);
  void Clear();
  // An escape sequence that the decoder did not expect.
  void Unexpected(std::string_view sequence);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  int markedColour_ = -2;
  bool markedBlink_ = false;
};

// Decodes the bytes written to a terminal (or a pipe with forced colours):
// the SGR sequences of foreground colour and blink, resets and clear screen.
std::string DecodeScreen(std::string_view output);

// The same transcript without colour marks.
std::string PlainText(std::string_view transcript);

}  // namespace testing_support
