#include "screen_transcript.h"

#include <vector>

namespace testing_support {
namespace {

int DosColourForAnsi(int ansi) {
  // ANSI runs red-green-blue in bits 0 to 2; DOS runs blue-green-red.
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

}  // namespace

void TranscriptBuilder::Add(std::string_view text, int colour, bool blink) {
  for (char c : text) {
    if (c != '\n' && c != '\r' && (colour != markedColour_ || blink != markedBlink_)) {
      if (colour == kTerminalColour) {
        text_ += "{-}";
      } else {
        text_ += '{';
        text_ += std::to_string(colour);
        text_ += blink ? "+blink}" : "}";
      }
      markedColour_ = colour;
      markedBlink_ = blink;
    }
    text_.push_back(c);
  }
}

void TranscriptBuilder::Clear() { text_ += "{clear}"; }

void TranscriptBuilder::Unexpected(std::string_view sequence) {
  text_ += "{?";
  text_.append(sequence);
  text_ += "}";
}

std::string DecodeScreen(std::string_view output) {
  TranscriptBuilder screen;
  int colour = TranscriptBuilder::kTerminalColour;
  bool blink = false;
  bool homed = false;
  std::size_t i = 0;
  while (i < output.size()) {
    if (output[i] != '\x1b') {
      std::size_t end = output.find('\x1b', i);
      if (end == std::string_view::npos) end = output.size();
      screen.Add(output.substr(i, end - i), colour, blink);
      homed = false;
      i = end;
      continue;
    }
    // ESC [ parameters final
    std::size_t j = i + 1;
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
    const char final = j < output.size() ? output[j] : '\0';
    i = j + 1;
    if (final == 'm') {
      std::vector<int> numbers{0};
      for (char c : params) {
        if (c == ';') numbers.push_back(0); else numbers.back() = numbers.back() * 10 + (c - '0');
      }
      for (int n : numbers) {
        if (n == 0) { colour = TranscriptBuilder::kTerminalColour; blink = false; }
        else if (n == 5) blink = true;
        else if (n == 25) blink = false;
        else if (n == 39) colour = TranscriptBuilder::kTerminalColour;
        else if (n >= 30 && n <= 37) colour = DosColourForAnsi(n - 30);
        else if (n >= 90 && n <= 97) colour = 8 + DosColourForAnsi(n - 90);
        else screen.Unexpected(params + "m");
      }
    } else if (final == 'H' && params.empty()) {
      homed = true;
    } else if (final == 'J' && params == "2" && homed) {
      screen.Clear();
      homed = false;
    } else {
      screen.Unexpected(params + final);
    }
  }
  return screen.str();
}

std::string PlainText(std::string_view transcript) {
  std::string plain;
  std::size_t i = 0;
  while (i < transcript.size()) {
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
