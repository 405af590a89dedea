// Host paths between the program's bytes and the wide strings of the Win32
// API. Used only by the Windows host layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace host {

// DOS names are in the OEM code page; ASCII passes through unchanged.
inline std::wstring WidePath(std::string_view path) {
  if (path.empty()) return std::wstring();
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_OEMCP, 0, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, path.data(), size, wide.data(), length);
  return wide;
}

inline std::string NarrowPath(std::wstring_view path) {
  if (path.empty()) return std::string();
  const int size = static_cast<int>(path.size());
  const int length =
      WideCharToMultiByte(CP_OEMCP, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, path.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace host
