// What the operator sees, as one text: the characters written, with a mark
// wherever the colours of the characters change, and "{clear}" where the
// screen is cleared. Line ends carry no colour.
//
// A mark names the foreground: "{n}" for DOS colour n (0 to 15), "{n+blink}"
// when blinking, "{-}" for the terminal's own. A foreground colour on the
// DOS screen's black, or the terminal's own on the terminal's own background,
// is the mark alone; any other background follows a slash: "{15/-}" is
// white on the terminal's own background (on a light terminal theme,
// invisible), "{-/0}" the terminal's foreground on black, "{14/1}" yellow on
// blue. A clear names the background it paints the same way: "{clear}" on
// black, "{clear/-}" in the terminal's own.
//
// Lines from the terminal's line-drawing set show as the Unicode characters
// the operator sees ("q" as U+2500), as they do in a UTF-8 locale.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class TranscriptBuilder {
 public:
  static constexpr int kTerminalColour = -1;
  static constexpr int kBlack = 0;

  // The mark of characters in those colours.
  static std::string Mark(int colour, bool blink, int background);

  void Add(std::string_view text, int colour, bool blink, int background = kBlack);
  void Clear(int background = kBlack);
  // An escape sequence that the decoder did not expect.
  void Unexpected(std::string_view sequence);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  int markedColour_ = -2;
  bool markedBlink_ = false;
  int markedBackground_ = -2;
};

// Decodes the bytes written to a terminal (or a pipe with forced colours):
// the SGR sequences of foreground and background colour and blink, resets,
// clear screen, and the choice of the line-drawing or the ASCII set.
std::string DecodeScreen(std::string_view output);

// The mark that text written after the output carries, such as the shell's
// prompt after a program: "{-}" in the terminal's own colours, followed by
// "{line-drawing set}" when that set is still selected.
std::string RenditionAfter(std::string_view output);

// The same transcript without colour marks.
std::string PlainText(std::string_view transcript);

}  // namespace testing_support
