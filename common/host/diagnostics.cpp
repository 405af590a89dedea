#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"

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
  const std::string line = ProgramName() + ": " + std::string(text) + "\n";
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
