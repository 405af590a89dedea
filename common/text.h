// Texts of the console kit and the messages: at most 255 characters of code
// page 437, one byte each, the in-memory form of a LenText[255].
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 255;

// A text cut after its 255th character.
inline Text CutText(std::string_view text) { return Text(text.substr(0, kMaxTextLength)); }

// Joining texts cuts the result after its 255th character.
inline Text JoinText(std::string_view a, std::string_view b) {
  Text joined(a);
  joined.append(b);
  return CutText(joined);
}
