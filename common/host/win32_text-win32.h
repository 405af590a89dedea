// The program's bytes and the wide strings of the Win32 API: host paths, and
// the console's text. Used only by the Windows host layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace host {

// Text in a code page (CP_OEMCP, CP_UTF8) as a wide string.
inline std::wstring WideText(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

// DOS names are in the OEM code page; ASCII passes through unchanged.
inline std::wstring WidePath(std::string_view path) { return WideText(path, CP_OEMCP); }

inline std::string NarrowPath(std::wstring_view path) {
  if (path.empty()) return std::string();
  const int size = static_cast<int>(path.size());
  const int length = WideCharToMultiByte(CP_OEMCP, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, path.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace host
