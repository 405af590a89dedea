// Names and texts that come from the game directory or another process
// (paths, the current directory, file names, process names) reach the
// screen and standard error only through VisibleText, so that no byte of
// them can act on the operator's terminal: set its title, move its cursor,
// colour a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` as it is shown: every byte that is a C0 control (0x00 to 0x1F),
// DEL (0x7F), part of a C1 control written in UTF-8 (U+0080 to U+009F), or
// no part of valid UTF-8 (a lone 0x9B, an overlong or cut sequence, a
// surrogate) becomes "\xHH" with two upper-case hexadecimal digits; all
// else stays as it is, letters of every script and the backslash of DOS
// paths included. What it gives back passes through it unchanged.
std::string VisibleText(std::string_view text);

}  // namespace host
