#include "console_kit.h"

#include <cstdio>

#include "console.h"
#include "io_result.h"
#include "record_file.h"

namespace {
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kGreen = 2;
}  // namespace

bool FileExists(const Text& path) {
  RecordFile file;
  file.Bind(path);
  file.OpenReadOnly();
  const bool found = TakeIoResult() == 0;
  if (found) {
    file.Close();
    CheckIo();
  }
  return found;
}

Text RepeatText(std::int16_t count, const Text& piece) {
  Text text;
  for (int i = 1; i <= count; ++i) text = JoinText(text, piece);
  return text;
}

Text IntToText(std::int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  return digits;
}

Text IntToGroupedText(std::int32_t value) {
  const Text s = IntToText(value);
  const std::size_t sign = (value < 0) ? 1 : 0;
  const std::size_t digits = s.size() - sign;
  // A comma in front of each group of three digits counted from the right.
  Text grouped = s.substr(0, sign);
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(s[sign + i]);
  }
  return grouped;
}

void WriteColor(std::uint8_t color, const Text& text) {
  SetForeground(color);
  ConsoleWrite(text);
  CheckIo();
}

void WriteLineColor(std::uint8_t color, const Text& text) {
  SetForeground(color);
  ConsoleWriteLine(text);
  CheckIo();
}

void BlankLine() {
  ConsoleWriteLine("");
  CheckIo();
}

void ClearScreen() {
  ConsoleClearScreen();
  CheckIo();
}

namespace {

// Set by --yes: nobody is asked.
bool answerWithoutAsking = false;

}  // namespace

bool AskYesNo(const Text& question, char defaultKey, AnswerEcho echo) {
  defaultKey = UpperCase(defaultKey);
  if (defaultKey != 'Y') defaultKey = 'N';
  ConsoleWrite(JoinText(question, defaultKey == 'Y' ? " ? ([Y]/N)" : " ? (Y/[N])"));
  CheckIo();

  char answer = answerWithoutAsking ? 'Y' : 0;
  while (answer == 0) {
    const char key = UpperCase(static_cast<char>(ReadKeyPress()));
    if (static_cast<std::uint8_t>(key) == kEnterKey) {
      answer = defaultKey;
    } else if (key == 'Y' || key == 'N') {
      answer = key;
    }
  }
  const bool yes = answer == 'Y';
  const Text echoText = yes ? " Yes" : " No";
  if (echo == AnswerEcho::kSameLine) {
    ConsoleWrite(echoText);
    CheckIo();
  } else {
    WriteLineColor(kGreen, echoText);
  }
  BlankLine();
  return yes;
}

void AnswerWithoutAsking() { answerWithoutAsking = true; }

void PressAKey() {
  if (answerWithoutAsking) return;
  ConsoleWrite("*Press a key*");
  CheckIo();
  ReadKeyPress();
  BlankLine();
}

bool EraseFile(const Text& path) {
  RecordFile file;
  file.Bind(path);
  file.Erase();
  return TakeIoResult() == 0;
}
