// The console kit: how both programs talk to the operator and probe or erase
// files. Every console write here is followed by CheckIo().
#pragma once

#include <cstdint>

#include "text.h"

// True when the file can be opened for reading. Never creates a file and
// leaves no I/O result pending.
bool FileExists(const Text& path);

// The piece `count` times, cut at 255 characters; empty for a count of 0 or less.
Text RepeatText(std::int16_t count, const Text& piece);

// Decimal digits with a leading "-" when negative, no separators, as a Text
// (the grouped numbers below and the mail record's date stamp use it).
Text IntToText(std::int64_t value);

// The decimal text of a number (IntToText) with "," in front of each group of
// three digits from the right, never in front of the first digit.
Text GroupDigits(const Text& number);

// The digits with "," in front of each group of three from the right, never
// in front of the first character; a negative value keeps its "-" in front
// of the grouped digits of its magnitude ("-1,234").
Text IntToGroupedText(std::int32_t value);

// SetForeground(color), then the text at the cursor; the colour stays.
void WriteColor(std::uint8_t color, const Text& text);
// SetForeground(color), then the text and a line end.
void WriteLineColor(std::uint8_t color, const Text& text);
// An empty line end in the current colour.
void BlankLine();
// Blanks the screen; cursor to the top left.
void ClearScreen();

// How the answer to AskYesNo is echoed.
enum class AnswerEcho {
  kSameLine,   // convert16: in the question's colour, then BlankLine()
  kGreenLine,  // convert17: WriteLineColor(2, …), then BlankLine()
};

// Writes the question with " ? ([Y]/N)" or " ? (Y/[N])" and waits for Y, N or
// Enter (the default); every other key is ignored. The end of the input
// answers as Enter does. True for yes. Where the operator at the keyboard
// does not see the screen, the question and its answer are shown to them as
// well (ConsoleShowPrompt).
bool AskYesNo(const Text& question, char defaultKey, AnswerEcho echo);

// True when the last AskYesNo was answered by the end of its input, before
// any Y, N or Enter: no one answered it (a script without --yes).
bool QuestionUnanswered();

// "*Press a key*", one key that is neither echoed nor used, then BlankLine().
// Shown to the operator as the question is.
void PressAKey();

// From now on AskYesNo answers Y itself, as if the key had been pressed
// (the question and its echo are shown as usual), and PressAKey neither
// shows nor waits for anything: a run that asks no one (--yes).
void AnswerWithoutAsking();

// True when the file was erased; writes nothing, never ends the program.
bool EraseFile(const Text& path);
