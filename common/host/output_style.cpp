/*
 * Settles how output is to look and produces the bytes for it. The environment, the kind of
 * standard output and the locale give a style; its glyph choice then selects how code page 437
 * text is encoded. Colour sequences are made separately, by an object that remembers the attribute
 * last shown and whether the screen has been cleared, so that it returns a sequence only when one
 * is needed. Nothing here writes to the terminal: callers must write the returned strings in
 * order, or the remembered state no longer matches the screen.
 */
#include "output_style.h"

#include <cstring>

namespace host {

namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Unicode characters of code page 437, bytes 80h to FFh.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The letter that draws a single-line box-drawing character of code page 437
// in the terminal's line-drawing set; 0 for every other byte.
char LineDrawingLetter(unsigned char c) {
  // Only single lines have a letter here; a double line such as CDh gives 0 and goes out as its
  // own byte.
  switch (c) {
    case 0xB3:
      return 'x';  // vertical
    case 0xB4:
      return 'u';  // vertical and left
    case 0xBF:
      return 'k';  // down and left
    case 0xC0:
      return 'm';  // up and right
    case 0xC1:
      return 'v';  // up and horizontal
    case 0xC2:
      return 'w';  // down and horizontal
    case 0xC3:
      return 't';  // vertical and right
    case 0xC4:
      return 'q';  // horizontal
    case 0xC5:
      return 'n';  // vertical and horizontal
    case 0xD9:
      return 'j';  // up and left
    case 0xDA:
      return 'l';  // down and right
    default:
      return 0;
  }
}

// Three bytes are the most a char16_t needs here, as the table holds no surrogates. U+00C7 becomes
// C3 87, and U+2500 becomes E2 94 80.
void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool DecideColour(const EnvLookup& env, bool stdoutIsTerminal) {
  if (IsSet(env("NO_COLOR"))) return false;
  if (IsSet(env("FORCE_COLOR"))) return true;
  const char* cliColorForce = env("CLICOLOR_FORCE");
  // Unlike the two variables above, this one counts even when empty: only "0" or its absence
  // leaves the question open.
  if (cliColorForce != nullptr && std::strcmp(cliColorForce, "0") != 0) return true;
  const char* term = env("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return stdoutIsTerminal;
}

OutputStyle DecideOutputStyle(const EnvLookup& env, bool stdoutIsTerminal, bool localeIsUtf8) {
  OutputStyle style;
  style.colour = DecideColour(env, stdoutIsTerminal);
  // The locale alone decides this, so a pipe gets UTF-8 too. Colours forced into a pipe outside
  // such a locale still leave the bytes as they are.
  if (localeIsUtf8) {
    style.glyphs = Glyphs::kUtf8;
  } else if (stdoutIsTerminal && style.colour) {
    style.glyphs = Glyphs::kLineDrawing;
  }
  return style;
}

std::string SgrForAttribute(std::uint8_t attribute, bool withBackground) {
  // Swaps bits 0 and 2 and keeps bit 1: blue goes from 1 to 4, red from 4 to 1. Attribute 1Eh thus
  // has foreground 14, giving 90 + 3 = 93, and background 1, giving 44.
  const auto ansi = [](unsigned dos) { return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); };
  const unsigned color = attribute & 0x0F;
  const unsigned code = (color >= 8 ? 90 : 30) + ansi(color & 0x07);
  const bool blink = (attribute & 0x80) != 0;
  // Blink is switched off explicitly, because the sequence contains no reset and an earlier blink
  // would otherwise carry on.
  std::string sgr = blink ? "\x1b[5;" : "\x1b[25;";
  sgr += std::to_string(code);
  if (withBackground) {
    sgr += ';';
    // Only three bits belong to the background, as bit 7 is the blink.
    sgr += std::to_string(40 + ansi((attribute >> 4) & 0x07));
  }
  sgr += 'm';
  return sgr;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(out, kCp437High[c - 0x80]);
    }
  }
  return out;
}

std::string WithLineDrawing(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 6);
  bool drawing = false;
  for (unsigned char c : text) {
    const char letter = LineDrawingLetter(c);
    // Switches sets only where a run begins or ends: C4h C4h 41h gives ESC ( 0, "qq", ESC ( B,
    // "A".
    if ((letter != 0) != drawing) {
      drawing = letter != 0;
      out += drawing ? "\x1b(0" : "\x1b(B";
    }
    out.push_back(drawing ? letter : static_cast<char>(c));
  }
  // A run that reaches the end of the text must be closed here, or whatever is written next would
  // be drawn as lines.
  if (drawing) out += "\x1b(B";
  return out;
}

std::string EncodeGlyphs(std::string_view text, Glyphs glyphs) {
  switch (glyphs) {
    case Glyphs::kUtf8:
      return Cp437ToUtf8(text);
    case Glyphs::kLineDrawing:
      return WithLineDrawing(text);
    case Glyphs::kCp437:
      break;
  }
  return std::string(text);
}

std::string ScreenColours::Show(std::uint8_t attribute) {
  // The initial kNone is -1, which no attribute from 0 to 255 equals, so the first call always
  // gives a sequence.
  if (shown_ == attribute) return std::string();
  shown_ = attribute;
  return SgrForAttribute(attribute, onBlack_);
}

std::string ScreenColours::ForText(std::string_view text, std::uint8_t attribute) {
  if (!colour_ || text.empty()) return std::string();
  return Show(attribute);
}

std::string ScreenColours::ForClear(std::uint8_t attribute) {
  if (!colour_) return std::string();
  // Without forgetting, an attribute already shown without its background would count as current,
  // and the first clear would erase in the terminal's own background. Later clears in the same
  // attribute give only the cursor home and the erase.
  if (!onBlack_) {
    onBlack_ = true;
    Forget();  // the attribute shows anew, with its background
  }
  return Show(attribute) + "\x1b[H\x1b[2J";
}

}  // namespace host
