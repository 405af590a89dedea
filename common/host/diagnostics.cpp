#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"
#include "visible_text.h"

namespace host {
namespace {

std::string& ProgramName() {
  static std::string name = "quelmyr";
  return name;
}

// The lines kept for the end; never destroyed, so that the handler at exit
// finds them whatever else has ended.
std::string& Kept() {
  static auto* kept = new std::string;
  return *kept;
}

void WriteOut(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void SetDiagnosticsProgram(std::string_view name) { ProgramName() = std::string(name); }

void WriteDiagnostic(std::string_view text) {
  static const bool keep = DiagnosticsShareTheScreen();
  // The lines are plain text of the program's own, with names from the game
  // directory and other processes in them: the whole line is shown
  // visible, so that no name can act on the terminal.
  const std::string line = ProgramName() + ": " + VisibleText(text) + "\n";
  if (!keep) {
    WriteOut(line);
    return;
  }
  static const bool registered = std::atexit(FlushDiagnostics) == 0;
  (void)registered;
  Kept() += line;
}

void FlushDiagnostics() {
  std::string lines;
  lines.swap(Kept());
  WriteOut(lines);
}

}  // namespace host
