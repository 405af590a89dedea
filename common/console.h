// The console services: text in the current colours at the cursor, the
// foreground colour, screen clearing, single key presses and Ctrl-Break.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/console_device.h"

// Makes the console ready on the host's terminal or pipes.
void StartConsole();

// Puts another device behind the console (tests); nullptr goes back to none.
// The current attribute starts anew at light grey on black.
void SetConsoleDevice(host::ConsoleDevice* device);

// The text at the cursor in the current colours. A failed write stores code
// 101 as the pending I/O result, with the host's error.
void ConsoleWrite(std::string_view text);
// The text, then a line end.
void ConsoleWriteLine(std::string_view text);

// True when the screen's last text ended its line (or none was written).
bool ConsoleAtLineStart();

// attribute = (attribute AND 70h) OR (color AND 0Fh), plus 80h (blink) when
// color is above 15.
void SetForeground(std::uint8_t color);
std::uint8_t CurrentAttribute();

// Blanks the screen in the current attribute; cursor to the top left.
void ConsoleClearScreen();

// Waits for a key, no echo. A key without a character gives 0, then its
// scan code at the next call.
std::uint8_t ReadKeyPress();

// True when the last key read found the end of the input instead of a key
// (a pipe or file read to its end): ReadKeyPress() then gave Enter's code.
bool ConsoleInputEnded();

// The question or key pause that a key is now read for, shown also where
// the operator who types it does not see the screen (standard output a file
// or pipe, standard input a terminal): on that terminal, through standard
// error, in plain text. ConsoleEndPrompt ends its line there with `answer`.
// Neither touches the screen.
void ConsoleShowPrompt(std::string_view text);
void ConsoleEndPrompt(std::string_view answer);

// Shows how far long work is (" 42%") right after the screen's text, over
// what it showed before; only a terminal shows it. Gone again before the
// next text, clear, report or key read, which then start where it began, so
// the screen is left as it would be without it. Writes nothing else, takes
// no Ctrl-Break and leaves no I/O result.
void ConsoleShowProgress(std::string_view text);

// Only "a" to "z" change, to "A" to "Z".
char UpperCase(char ch);

// Asks for Ctrl-Break: the next console write or key read drops waiting keys,
// shows "^C" and a line end, and ends the program with exit status 255.
// Safe to call from a signal handler.
void RequestBreak();

// How the program ends after Ctrl-Break: the program's start hands in its
// end (which stands above the console); without one the process exits at
// once with status 255.
void SetBreakEnd(void (*end)(int exitCode));

// How the program ends when a request from outside to stop (a signal the
// host noted) is found at a console write or key read; without one the
// request is left to the program.
void SetStopEnd(void (*end)(int signalNumber));

// The run-time error report line, uncoloured, on the standard output.
void ConsoleWriteReport(std::string_view line);

// A line in the terminal's own colours, with no colour sequence (the report
// of --check). A failed write stores code 101 as the pending I/O result.
void ConsoleWritePlainLine(std::string_view line);

// Restores the terminal; called on every way out of the program.
void ConsoleShutdown();
