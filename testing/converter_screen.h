// Pieces of the screen that both converters show.
#pragma once

#include <string>

namespace testing_support {

// The line above and below the title: 51 code page 437 box-drawing
// characters, as the programs write them outside a UTF-8 locale.
inline const std::string kBannerCp437(51, '\xC4');

// That line as written outside a UTF-8 locale, or as U+2500 in one.
std::string Banner(bool utf8);

// The question before the conversion, and the key pause at the end.
inline const std::string kQuestion = "Go ahead with Conversion ? (Y/[N])";
inline const std::string kKeyPause = "*Press a key*";

}  // namespace testing_support
