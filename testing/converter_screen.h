// Pieces of the screen that both converters show.
#pragma once

#include <string>

namespace testing_support {

// The line above and below the title: 51 code page 437 box-drawing
// characters, as the programs write them into a pipe or a file outside a
// UTF-8 locale.
inline const std::string kBannerCp437(51, '\xC4');

// That line as written into a pipe or a file outside a UTF-8 locale, or as
// U+2500 in one.
std::string Banner(bool utf8);

// That line at a terminal outside a UTF-8 locale: drawn from the terminal's
// line-drawing set.
inline const std::string kBannerLineDrawing = "\x1b(0" + std::string(51, 'q') + "\x1b(B";

// That line as the operator sees it at a terminal in any locale, and as
// DecodeScreen shows it: 51 times U+2500.
std::string BannerSeen();

// The question before the conversion, and the key pause at the end.
inline const std::string kQuestion = "Go ahead with Conversion ? (Y/[N])";
inline const std::string kKeyPause = "*Press a key*";

}  // namespace testing_support
