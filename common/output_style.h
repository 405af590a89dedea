// How console output looks on the host: whether colours (and with them every
// escape sequence) are written, and whether code page 437 is shown as UTF-8.
// Decided once, at start, in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reads an environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// NO_COLOR set and not empty turns colours off; otherwise FORCE_COLOR set and
// not empty, or CLICOLOR_FORCE set and not "0", turns them on even into a
// pipe; otherwise TERM=dumb turns them off; otherwise colours are on exactly
// when standard output is a terminal.
bool DecideColour(const EnvLookup& env, bool stdoutIsTerminal);

// The SGR sequence that sets the foreground colour and blink of a text
// attribute, leaving the background as the terminal has it. DOS colours run
// blue-green-red where ANSI runs red-green-blue; 8 to 15 are SGR 90 to 97.
std::string SgrForAttribute(std::uint8_t attribute);

// Code page 437 text as UTF-8: bytes 80h to FFh become their Unicode
// characters (C4h is U+2500), the rest stays as it is.
std::string Cp437ToUtf8(std::string_view text);
