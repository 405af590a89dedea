/*
 * Windows allocates the message text, which is copied, freed and trimmed to fit within a line.
 */
#include "host_error_text.h"

#include <windows.h>

namespace host {

std::string HostErrorText(int hostError) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hostError), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // With no message found, 99999 gives "error 99999".
  std::string result = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "error " + std::to_string(hostError);
  if (text != nullptr) LocalFree(text);
  // Strips the message's own ending: "Access is denied.\r\n" becomes "Access is denied".
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

}  // namespace host
