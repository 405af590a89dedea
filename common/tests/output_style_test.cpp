#include "output_style.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct ColourCase {
  const char* name;
  std::map<std::string, std::string> env;
  bool terminal;
  bool colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class ColourDecision : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourDecision, FollowsTheConventionsInOrder) {
  const ColourCase& c = GetParam();
  const EnvLookup env = [&](const char* name) -> const char* {
    const auto found = c.env.find(name);
    return found == c.env.end() ? nullptr : found->second.c_str();
  };
  EXPECT_EQ(DecideColour(env, c.terminal), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourDecision,
    testing::Values(
        ColourCase{"terminal", {}, true, true},
        ColourCase{"pipe", {}, false, false},
        ColourCase{"terminal_with_term", {{"TERM", "xterm-256color"}}, true, true},
        ColourCase{"dumb_terminal", {{"TERM", "dumb"}}, true, false},
        ColourCase{"no_color", {{"NO_COLOR", "1"}}, true, false},
        ColourCase{"empty_no_color", {{"NO_COLOR", ""}}, true, true},  // empty NO_COLOR counts as unset
        ColourCase{"no_color_beats_force", {{"NO_COLOR", "1"}, {"FORCE_COLOR", "1"}}, false, false},
        ColourCase{"force_color_into_pipe", {{"FORCE_COLOR", "1"}}, false, true},
        ColourCase{"empty_force_color", {{"FORCE_COLOR", ""}}, false, false},
        ColourCase{"clicolor_force_into_pipe", {{"CLICOLOR_FORCE", "1"}}, false, true},
        ColourCase{"clicolor_force_zero", {{"CLICOLOR_FORCE", "0"}}, false, false},
        ColourCase{"clicolor_force_beats_dumb", {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, false, true},
        ColourCase{"force_color_beats_dumb", {{"FORCE_COLOR", "1"}, {"TERM", "dumb"}}, true, true}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST(Sgr, SwapsDosColourOrderAndUsesBrightCodes) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {0x00, "\x1b[25;30m"}, {0x01, "\x1b[25;34m"},  // blue
      {0x02, "\x1b[25;32m"}, {0x04, "\x1b[25;31m"},  // red
      {0x05, "\x1b[25;35m"}, {0x06, "\x1b[25;33m"},  // brown: yellow slot
      {0x07, "\x1b[25;37m"}, {0x09, "\x1b[25;94m"},  // light blue
      {0x0B, "\x1b[25;96m"}, {0x0C, "\x1b[25;91m"},  // light cyan, light red
      {0x0D, "\x1b[25;95m"}, {0x0E, "\x1b[25;93m"},  // light magenta, yellow
      {0x0F, "\x1b[25;97m"}, {0x8C, "\x1b[5;91m"},   // blinking light red
      {0x7A, "\x1b[25;92m"},                          // background bits ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrForAttribute(c.attribute), c.sgr) << int(c.attribute);
  }
}

TEST(Cp437, HighBytesBecomeTheirUnicodeCharacters) {
  EXPECT_EQ(Cp437ToUtf8("\xC4\xC4"), "\u2500\u2500");
  EXPECT_EQ(Cp437ToUtf8("A\x80\xE1\xFF z"), "A\u00C7\u00DF\u00A0 z");
  EXPECT_EQ(Cp437ToUtf8("\xB0\xDB\xFE"), "\u2591\u2588\u25A0");
  EXPECT_EQ(Cp437ToUtf8("plain\n"), "plain\n");
}

}  // namespace
