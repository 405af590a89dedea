/*
 * Puts the operator's texts and questions on the screen, formats numbers, and probes or erases
 * files through a RecordFile. A console write may leave an I/O result pending, so CheckIo()
 * follows each one before anything else can run into it. FileExists() and EraseFile() instead take
 * the result of their open or erase themselves and return it as a bool. AnswerWithoutAsking() sets
 * a flag that nothing here clears, and it changes both AskYesNo() and PressAKey().
 */
#include "console_kit.h"

#include <charconv>

#include <cstdio>

#include "colors.h"
#include "console.h"
#include "host/dos_keys.h"
#include "io_result.h"
#include "program_end.h"
#include "record_file.h"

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
  // The counter is an int, wider than count, so it can pass even 32767 and the loop ends.
  for (int i = 1; i <= count; ++i) text = JoinText(text, piece);
  return text;
}

Text IntToText(std::int64_t value) {
  // The longest value, the lowest 64-bit one, takes 20 characters with its sign. to_chars writes
  // no closing zero, so the text is made from the end it returns.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return Text(digits, end);
}

Text GroupDigits(const Text& number) {
  const std::size_t sign = !number.empty() && number[0] == '-' ? 1 : 0;
  const std::size_t digits = number.size() - sign;
  // A comma in front of each group of three digits counted from the right.
  Text grouped = number.substr(0, sign);
  for (std::size_t i = 0; i < digits; ++i) {
    // For "1234567" commas go in at i = 1 (6 digits left) and i = 4 (3 left): "1,234,567". The
    // test i > 0 keeps "123" from starting with one.
    if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(number[sign + i]);
  }
  return grouped;
}

Text IntToGroupedText(std::int32_t value) { return GroupDigits(IntToText(value)); }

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
// The last question's input ended before it was answered.
bool questionUnanswered = false;

}  // namespace

bool AskYesNo(const Text& question, char defaultKey, AnswerEcho echo) {
  defaultKey = UpperCase(defaultKey);
  if (defaultKey != 'Y') defaultKey = 'N';
  const Text prompt = JoinText(question, defaultKey == 'Y' ? " ? ([Y]/N)" : " ? (Y/[N])");
  ConsoleWrite(prompt);
  CheckIo();

  questionUnanswered = false;
  // Under --yes the answer is Y even where the default is N, and the loop below reads no key.
  char answer = answerWithoutAsking ? 'Y' : 0;
  if (answer == 0) ConsoleShowPrompt(prompt);
  while (answer == 0) {
    const char key = UpperCase(static_cast<char>(ReadKeyPress()));
    if (static_cast<std::uint8_t>(key) == host::dos_key::kEnter) {
      answer = defaultKey;
      // Asked right after the read, since the next ReadKeyPress() resets it. Enter's code alone
      // cannot tell a pressed key from the end of the input.
      questionUnanswered = ConsoleInputEnded();
    } else if (key == 'Y' || key == 'N') {
      answer = key;
    }
  }
  const bool yes = answer == 'Y';
  const Text echoText = yes ? " Yes" : " No";
  if (!answerWithoutAsking) ConsoleEndPrompt(echoText);
  if (echo == AnswerEcho::kSameLine) {
    ConsoleWrite(echoText);
    CheckIo();
  } else {
    WriteLineColor(color::kGreen, echoText);
  }
  BlankLine();
  return yes;
}

bool QuestionUnanswered() { return questionUnanswered; }

void AnswerWithoutAsking() { answerWithoutAsking = true; }

void PressAKey() {
  if (answerWithoutAsking) return;
  const Text pause = "*Press a key*";
  ConsoleWrite(pause);
  CheckIo();
  ConsoleShowPrompt(pause);
  ReadKeyPress();
  ConsoleEndPrompt("");
  BlankLine();
}

bool EraseFile(const Text& path) {
  RecordFile file;
  file.Bind(path);
  file.Erase();
  // Taking the result here leaves none pending, so a failed erase is only a false to the caller.
  return TakeIoResult() == 0;
}
