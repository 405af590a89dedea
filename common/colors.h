// The text-mode foreground colours the programs use, by their numbers.
#pragma once

#include <cstdint>

namespace color {
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;
}  // namespace color

// The single horizontal line of the box-drawing characters of code page 437,
// of which the banner's rule is made.
inline constexpr char kBoxHorizontal = '\xC4';
