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
