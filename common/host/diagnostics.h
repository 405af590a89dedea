// Lines for the operator on standard error, beside the screen: warnings
// that do not change what the screen shows. Each line starts with the
// program's name.
#pragma once

#include <string_view>

namespace host {

// The name that starts every line ("convert16"); set once at start.
void SetDiagnosticsProgram(std::string_view name);

// Writes "<program>: <text>" and a line end to standard error, unbuffered.
// A failure to write it is ignored: standard error is never the screen.
void WriteDiagnostic(std::string_view text);

}  // namespace host
