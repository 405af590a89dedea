#include "system.h"

#include <windows.h>

namespace host {

int ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

std::string CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return std::string();
  std::string current(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, current.data());
  current.resize(length < size ? length : 0);
  return current;
}

// Windows keeps the current directory as the path it was entered by,
// through a link or a junction as well (GetCurrentDirectory does not
// resolve them), and there is no $PWD beside it to compare: no line here.
// The path the link leads to would take GetFinalPathNameByHandle.
NamedDirectory ReachedThroughLink(const std::string&) { return {}; }

DosDate HostToday() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return DosDate{local.wYear, local.wMonth, local.wDay};
}

std::string HostErrorText(int hostError) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hostError), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result =
      length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(hostError);
  if (text != nullptr) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

// Both on a console: Windows has one console per program.
bool DiagnosticsShareTheScreen() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string ManualPageOf(const std::string& program) { return program + ".txt"; }

}  // namespace host
