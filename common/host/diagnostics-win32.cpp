#include <windows.h>

#include "diagnostics.h"

namespace host {

// Both on a console: Windows has one console per program.
bool DiagnosticsShareTheScreen() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace host
