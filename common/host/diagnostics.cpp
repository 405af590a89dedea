#include "diagnostics.h"

#include <cstdio>
#include <string>

namespace host {
namespace {

std::string& ProgramName() {
  static std::string name = "quelmyr";
  return name;
}

}  // namespace

void SetDiagnosticsProgram(std::string_view name) { ProgramName() = std::string(name); }

void WriteDiagnostic(std::string_view text) {
  const std::string line = ProgramName() + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace host
