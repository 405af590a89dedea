// How console output looks on the host: whether colours (and with them every
// escape sequence) are written, how code page 437 reaches the screen, and the
// sequences that show an attribute. Decided once, at start, in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// Reads an environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// NO_COLOR set and not empty turns colours off; otherwise FORCE_COLOR set and
// not empty, or CLICOLOR_FORCE set and not "0", turns them on even into a
// pipe; otherwise TERM=dumb turns them off; otherwise colours are on exactly
// when standard output is a terminal.
bool DecideColour(const EnvLookup& env, bool stdoutIsTerminal);

// How the program's code page 437 bytes are written.
enum class Glyphs {
  kCp437,        // as they are
  kUtf8,         // every byte as its Unicode character, in UTF-8
  kLineDrawing,  // as they are, but the box-drawing lines from the terminal's line-drawing set
};

struct OutputStyle {
  bool colour = false;
  Glyphs glyphs = Glyphs::kCp437;
  bool operator==(const OutputStyle&) const = default;
};

// Colours as DecideColour() says. In a UTF-8 locale the text is UTF-8.
// Outside one, a terminal that takes escape sequences (colours on) draws the
// box-drawing lines from its line-drawing set, which every locale shows as
// lines; a pipe, a file or a terminal without colours gets the bytes as they
// are.
OutputStyle DecideOutputStyle(const EnvLookup& env, bool stdoutIsTerminal, bool localeIsUtf8);

// The SGR sequence that shows a text attribute: its foreground colour and
// blink, and with `withBackground` its background (0, the DOS screen's
// black, is SGR 40), else the background stays as the terminal has it. DOS
// colours run blue-green-red where ANSI runs red-green-blue; foregrounds 8
// to 15 are SGR 90 to 97.
std::string SgrForAttribute(std::uint8_t attribute, bool withBackground);

// Code page 437 text as UTF-8: bytes 80h to FFh become their Unicode
// characters (C4h is U+2500), the rest stays as it is.
std::string Cp437ToUtf8(std::string_view text);

// Code page 437 text with each run of single-line box-drawing characters
// (C4h, the horizontal line, among them) drawn from the terminal's
// line-drawing set: ESC ( 0, their letters ("q" for C4h), ESC ( B. Every
// other byte stays as it is.
std::string WithLineDrawing(std::string_view text);

// The text in the form that `glyphs` names.
std::string EncodeGlyphs(std::string_view text, Glyphs glyphs);

// The colours of one screen: the sequence that a text or a clear needs first
// to show in its attribute. Until the first clear the background stays the
// terminal's own. From it on every colour comes with the attribute's
// background, the DOS screen's black, so that the clear paints the whole
// screen black (terminals erase in the current background) and every text
// after it stays on black. Without colours there is no sequence at all.
class ScreenColours {
 public:
  explicit ScreenColours(bool colour) : colour_(colour) {}

  bool colour() const { return colour_; }
  // The first clear has been made: colours come with their background.
  bool onBlack() const { return onBlack_; }

  // The SGR sequence that `text` in `attribute` needs first; empty without
  // colours, for an empty text and when the attribute shows already.
  std::string ForText(std::string_view text, std::uint8_t attribute);

  // What blanks the screen in `attribute` with the cursor at the top left:
  // the attribute's SGR sequence when it does not show already, then cursor
  // home and erase display. Empty without colours.
  std::string ForClear(std::uint8_t attribute);

  // The terminal's own colours are back (after a reset): the next text sets
  // its attribute again.
  void Forget() { shown_ = kNone; }

 private:
  static constexpr int kNone = -1;
  std::string Show(std::uint8_t attribute);

  const bool colour_;
  bool onBlack_ = false;
  int shown_ = kNone;
};

}  // namespace host
