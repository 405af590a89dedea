// What a name from the game directory or another process looks like on the
// screen and on standard error: the bytes a terminal acts on, and those of
// no valid UTF-8, as \xHH; letters of every script as they are.
#include "host/visible_text.h"

#include <gtest/gtest.h>

#include <string>

#include "named_case.h"

namespace {

using testing_support::PrintTo;

struct VisibleCase {
  const char* name;
  std::string text;
  std::string shown;
};

class Visible : public testing::TestWithParam<VisibleCase> {};

TEST_P(Visible, ShowsWhatATerminalWouldActOnAsItsCode) {
  const VisibleCase& c = GetParam();
  EXPECT_EQ(host::VisibleText(c.text), c.shown);
  // Shown twice, it stays the same: a line made of shown names may pass
  // through it again on its way out.
  EXPECT_EQ(host::VisibleText(c.shown), c.shown);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, Visible,
    testing::Values(
        VisibleCase{"empty", "", ""}, VisibleCase{"plain_path", "/srv/quelmyr", "/srv/quelmyr"},
        VisibleCase{"dos_path_keeps_its_backslashes", "C:\\GAMES\\QUELMYR\\DATA", "C:\\GAMES\\QUELMYR\\DATA"},
        VisibleCase{"printable_ascii_whole", " !~{}[]()'\"`$;&|<>*?#%@^", " !~{}[]()'\"`$;&|<>*?#%@^"},
        VisibleCase{"window_title_and_fake_done", "x\x1b]0;owned\a\x1b[1A\x1b[2K\x1b[32mDONE!\x1b[0m",
                    "x\\x1B]0;owned\\x07\\x1B[1A\\x1B[2K\\x1B[32mDONE!\\x1B[0m"},
        VisibleCase{"bell", "a\ab", "a\\x07b"},
        VisibleCase{"line_ends", "one\r\ntwo\n", "one\\x0D\\x0Atwo\\x0A"},
        VisibleCase{"tab", "a\tb", "a\\x09b"},
        VisibleCase{"nul_and_unit_separator", "a\0b\x1f"s, "a\\x00b\\x1F"},
        VisibleCase{"del", "a\x7f", "a\\x7F"},
        VisibleCase{"c1_csi_as_utf8",
                    "a\xc2\x9b"
                    "31m",
                    "a\\xC2\\x9B31m"},
        VisibleCase{"c1_first_and_last_as_utf8", "\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},
        VisibleCase{"no_break_space_just_past_c1",
                    "a\xc2\xa0"
                    "b",
                    "a\xc2\xa0"
                    "b"},
        VisibleCase{"lone_csi_byte",
                    "\x9b"
                    "2J",
                    "\\x9B2J"},
        VisibleCase{"latin1_e_acute", "caf\xe9", "caf\\xE9"},
        VisibleCase{"overlong_slash", "\xc0\xaf", "\\xC0\\xAF"},
        VisibleCase{"overlong_escape_in_three", "\xe0\x80\x9b", "\\xE0\\x80\\x9B"},
        VisibleCase{"overlong_in_four", "\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        VisibleCase{"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        VisibleCase{"beyond_unicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        VisibleCase{"cut_at_the_end", "ab\xe2\x82", "ab\\xE2\\x82"},
        VisibleCase{"cut_before_a_letter",
                    "\xe2\x82"
                    "A",
                    "\\xE2\\x82A"},
        VisibleCase{"cut_before_an_escape", "\xe2\x1b[2J", "\\xE2\\x1B[2J"},
        VisibleCase{"utf8_e_acute", "caf\xc3\xa9", "caf\xc3\xa9"},
        VisibleCase{"utf8_cjk", "\xe6\xb8\xb8\xe6\x88\xb2/DATA", "\xe6\xb8\xb8\xe6\x88\xb2/DATA"},
        VisibleCase{"utf8_four_bytes", "\xf0\x9f\x8e\xb2", "\xf0\x9f\x8e\xb2"},
        VisibleCase{"utf8_last_character", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}),
    testing_support::CaseName());

}  // namespace
