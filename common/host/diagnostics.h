// Lines for the operator on standard error, beside the screen: what failed
// and where, and warnings that do not change what the screen shows. Each
// line starts with the program's name.
//
// Where standard error is the very terminal that shows the screen, the lines
// wait until the program ends (they are written after the screen's last
// line, however the program ends through exit), so that the screen stays as
// it is; into a pipe or a file each line is written at once.
#pragma once

#include <string_view>

namespace host {

// The name that starts every line ("convert16"); set once at start.
void SetDiagnosticsProgram(std::string_view name);

// Writes "<program>: <text>" and a line end to standard error, or keeps it
// for the end (see above); the text as VisibleText shows it, so a line
// holds no control character of its own. A failure to write it is ignored: standard error
// is never the screen.
void WriteDiagnostic(std::string_view text);

// Writes the lines kept for the end; the program's end calls it.
void FlushDiagnostics();

}  // namespace host
