/*
 * Turns terminal output into a marked transcript in one pass. Decode() splits the bytes into text
 * runs and escape sequences, keeps the selected colours, blink and character set in a Rendition,
 * and hands text, clears and unknown sequences to a TranscriptBuilder. DecodeScreen() returns the
 * builder's text, while RenditionAfter() throws that text away and reports the state left at the
 * end. PlainText() works on a finished transcript, not on raw output.
 */
#include "screen_transcript.h"

#include <vector>

namespace testing_support {
namespace {

// Swaps bits 0 and 2 and keeps bit 1: ANSI 1 (red) becomes DOS 4, ANSI 3 becomes 6, and 0, 2, 5
// and 7 stay as they are.
int DosColourForAnsi(int ansi) {
  // ANSI runs red-green-blue in bits 0 to 2; DOS runs blue-green-red.
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

std::string ColourName(int colour) {
  return colour == TranscriptBuilder::kTerminalColour ? "-" : std::to_string(colour);
}

// "/n" or "/-" for a background other than the one that goes with the
// foreground: black under a DOS colour, the terminal's own under its own.
std::string BackgroundSuffix(int colour, int background) {
  const int usual = colour == TranscriptBuilder::kTerminalColour ? TranscriptBuilder::kTerminalColour
                                                                 : TranscriptBuilder::kBlack;
  return background == usual ? "" : "/" + ColourName(background);
}

// The Unicode character of a letter of the line-drawing set; empty for a
// letter the programs never draw.
std::string LineDrawingCharacter(char letter) {
  switch (letter) {
    case 'j':
      return "\u2518";
    case 'k':
      return "\u2510";
    case 'l':
      return "\u250C";
    case 'm':
      return "\u2514";
    case 'n':
      return "\u253C";
    case 'q':
      return "\u2500";
    case 't':
      return "\u251C";
    case 'u':
      return "\u2524";
    case 'v':
      return "\u2534";
    case 'w':
      return "\u252C";
    case 'x':
      return "\u2502";
    default:
      return "";
  }
}

}  // namespace

std::string TranscriptBuilder::Mark(int colour, bool blink, int background) {
  // Blink is named only with a DOS colour; the terminal's own foreground gives "{-}" even while
  // blinking.
  return "{" + ColourName(colour) + (blink && colour != kTerminalColour ? "+blink" : "") +
         BackgroundSuffix(colour, background) + "}";
}

void TranscriptBuilder::Add(std::string_view text, int colour, bool blink, int background) {
  for (char c : text) {
    // The mark is written late, just before the first character that is not a line end, so a
    // colour chosen and dropped again without text leaves no trace. The marked colours start at
    // -2, which is neither a DOS colour nor kTerminalColour, so the first such character gets a
    // mark.
    if (c != '\n' && c != '\r' &&
        (colour != markedColour_ || blink != markedBlink_ || background != markedBackground_)) {
      text_ += Mark(colour, blink, background);
      markedColour_ = colour;
      markedBlink_ = blink;
      markedBackground_ = background;
    }
    text_.push_back(c);
  }
}

void TranscriptBuilder::Clear(int background) {
  // The marked colours stay as they were: text after the clear in the same colours gets no new
  // mark.
  text_ += "{clear" + BackgroundSuffix(kBlack, background) + "}";
}

void TranscriptBuilder::Unexpected(std::string_view sequence) {
  text_ += "{?";
  text_.append(sequence);
  text_ += "}";
}

namespace {

// What the terminal has selected at a point of the output.
struct Rendition {
  int colour = TranscriptBuilder::kTerminalColour;
  int background = TranscriptBuilder::kTerminalColour;
  bool blink = false;
  bool lineDrawing = false;
};

Rendition Decode(std::string_view output, TranscriptBuilder& screen) {
  Rendition now;
  // True after a cursor-home sequence until text or a clear follows; colour and character-set
  // changes in between keep it.
  bool homed = false;
  std::size_t i = 0;
  while (i < output.size()) {
    if (output[i] != '\x1b') {
      std::size_t end = output.find('\x1b', i);
      if (end == std::string_view::npos) end = output.size();
      const std::string_view text = output.substr(i, end - i);
      if (!now.lineDrawing) {
        screen.Add(text, now.colour, now.blink, now.background);
      } else {
        for (char c : text) {
          const std::string drawn = LineDrawingCharacter(c);
          // Line ends pass through unchanged in the line-drawing set. Another letter without a
          // drawing is reported, "a" as "{?(0a}".
          if (drawn.empty() && c != '\n' && c != '\r') {
            screen.Unexpected(std::string("(0") + c);
          } else {
            screen.Add(drawn.empty() ? std::string(1, c) : drawn, now.colour, now.blink, now.background);
          }
        }
      }
      homed = false;
      i = end;
      continue;
    }
    // ESC ( 0 and ESC ( B: the line-drawing set and the ASCII set.
    if (i + 2 < output.size() && output[i + 1] == '(' && (output[i + 2] == '0' || output[i + 2] == 'B')) {
      now.lineDrawing = output[i + 2] == '0';
      i += 3;
      continue;
    }
    // ESC [ parameters final
    std::size_t j = i + 1;
    // A character-set sequence that is cut short or names another set lands here too: only the
    // byte after ESC is reported, and decoding goes on behind it.
    if (j >= output.size() || output[j] != '[') {
      screen.Unexpected(output.substr(i + 1, 1));
      i = j + 1;
      continue;
    }
    ++j;
    std::string params;
    while (j < output.size() && ((output[j] >= '0' && output[j] <= '9') || output[j] == ';')) {
      params.push_back(output[j++]);
    }
    // Output that ends inside a sequence gives '\0', which matches no case below and so is
    // reported as unexpected.
    const char final = j < output.size() ? output[j] : '\0';
    i = j + 1;
    if (final == 'm') {
      // Starting with one 0 makes an empty parameter list a reset, as "ESC[m" is. "5;91" gives 5
      // and 91: blink on, then colour 8 + 4 = 12.
      std::vector<int> numbers{0};
      for (char c : params) {
        if (c == ';')
          numbers.push_back(0);
        else
          numbers.back() = numbers.back() * 10 + (c - '0');
      }
      // The numbers take effect from left to right, so "0;31" resets first and then selects DOS
      // colour 4. An unknown number reports the whole sequence, but its other numbers still count.
      for (int n : numbers) {
        if (n == 0) {
          now.colour = now.background = TranscriptBuilder::kTerminalColour;
          now.blink = false;
        } else if (n == 5)
          now.blink = true;
        else if (n == 25)
          now.blink = false;
        else if (n == 39)
          now.colour = TranscriptBuilder::kTerminalColour;
        else if (n == 49)
          now.background = TranscriptBuilder::kTerminalColour;
        else if (n >= 30 && n <= 37)
          now.colour = DosColourForAnsi(n - 30);
        else if (n >= 90 && n <= 97)
          now.colour = 8 + DosColourForAnsi(n - 90);
        else if (n >= 40 && n <= 47)
          now.background = DosColourForAnsi(n - 40);
        else
          screen.Unexpected(params + "m");
      }
    } else if (final == 'H' && params.empty()) {
      // Home writes nothing by itself. A clear is accepted only after it; without it, "2J" is
      // reported as unexpected.
      homed = true;
    } else if (final == 'J' && params == "2" && homed) {
      screen.Clear(now.background);
      homed = false;
    } else {
      screen.Unexpected(params + final);
    }
  }
  return now;
}

}  // namespace

std::string DecodeScreen(std::string_view output) {
  TranscriptBuilder screen;
  Decode(output, screen);
  return screen.str();
}

std::string RenditionAfter(std::string_view output) {
  TranscriptBuilder ignored;
  const Rendition end = Decode(output, ignored);
  return TranscriptBuilder::Mark(end.colour, end.blink, end.background) +
         (end.lineDrawing ? "{line-drawing set}" : "");
}

std::string PlainText(std::string_view transcript) {
  std::string plain;
  std::size_t i = 0;
  while (i < transcript.size()) {
    // Everything in braces goes, "{clear}" and "{?...}" as well as the colour marks. An opening
    // brace with no closing one after it is kept as text.
    if (transcript[i] == '{') {
      const std::size_t close = transcript.find('}', i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    plain.push_back(transcript[i++]);
  }
  return plain;
}

}  // namespace testing_support
