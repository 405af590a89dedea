/*
 * Builds the banner line; its 51 characters take 153 bytes in UTF-8.
 */
#include "converter_screen.h"

namespace testing_support {

std::string Banner(bool utf8) {
  std::string banner;
  for (int i = 0; i < 51; ++i) banner += utf8 ? "\xE2\x94\x80" : "\xC4";
  return banner;
}

std::string BannerSeen() { return Banner(true); }

}  // namespace testing_support
