/*
 * Checks how output is dressed for its destination: whether colours are used and in which
 * characters CP437 text goes out, which escape sequence a DOS attribute becomes, and how the bytes
 * are converted. The decisions and conversions are tables of input and expected result, each
 * decision case bringing its own variables through a lookup function. ScreenColours instead
 * remembers what it last set, so its steps must run in the order given, each expected sequence
 * resting on the calls before it.
 */
#include "host/output_style.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "named_case.h"

namespace {

using namespace host;

using Env = std::map<std::string, std::string>;

struct StyleCase {
  const char* name;
  Env env;
  bool terminal;
  bool utf8Locale;
  bool colour;
  Glyphs glyphs;
};

using testing_support::PrintTo;

class OutputStyleDecision : public testing::TestWithParam<StyleCase> {};

TEST_P(OutputStyleDecision, FollowsTheConventionsInOrder) {
  const StyleCase& c = GetParam();
  // A missing variable gives null and an empty one a pointer to "", so a case can tell the two
  // apart. The pointer refers into the case's own map, which outlives the calls.
  const EnvLookup env = [&](const char* name) -> const char* {
    const auto found = c.env.find(name);
    return found == c.env.end() ? nullptr : found->second.c_str();
  };
  EXPECT_EQ(DecideColour(env, c.terminal), c.colour);
  const OutputStyle style = DecideOutputStyle(env, c.terminal, c.utf8Locale);
  EXPECT_EQ(style.colour, c.colour);
  EXPECT_EQ(static_cast<int>(style.glyphs), static_cast<int>(c.glyphs));
}

constexpr Glyphs kBytes = Glyphs::kCp437;
constexpr Glyphs kUtf8 = Glyphs::kUtf8;
constexpr Glyphs kLines = Glyphs::kLineDrawing;

// A filled NO_COLOR wins over FORCE_COLOR; a force variable wins over TERM=dumb and over a missing
// terminal; only then do these two switch colours off. Empty values, and "0" for CLICOLOR_FORCE,
// force nothing. Line drawing needs a terminal as well as colours, so colours forced into a pipe
// still go with plain bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputStyleDecision,
    testing::Values(
        // Colours.
        StyleCase{"terminal", {}, true, false, true, kLines},
        StyleCase{"pipe", {}, false, false, false, kBytes},
        StyleCase{"terminal_with_term", {{"TERM", "xterm-256color"}}, true, false, true, kLines},
        StyleCase{"dumb_terminal", {{"TERM", "dumb"}}, true, false, false, kBytes},
        StyleCase{"no_color", {{"NO_COLOR", "1"}}, true, false, false, kBytes},
        StyleCase{"empty_no_color", {{"NO_COLOR", ""}}, true, false, true, kLines},  // counts as unset
        StyleCase{
            "no_color_beats_force", {{"NO_COLOR", "1"}, {"FORCE_COLOR", "1"}}, false, false, false, kBytes},
        StyleCase{"force_color_into_pipe", {{"FORCE_COLOR", "1"}}, false, false, true, kBytes},
        StyleCase{"empty_force_color", {{"FORCE_COLOR", ""}}, false, false, false, kBytes},
        StyleCase{"clicolor_force_into_pipe", {{"CLICOLOR_FORCE", "1"}}, false, false, true, kBytes},
        StyleCase{"clicolor_force_zero", {{"CLICOLOR_FORCE", "0"}}, false, false, false, kBytes},
        StyleCase{"clicolor_force_beats_dumb",
                  {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}},
                  false,
                  false,
                  true,
                  kBytes},
        StyleCase{
            "force_color_beats_dumb", {{"FORCE_COLOR", "1"}, {"TERM", "dumb"}}, true, false, true, kLines},
        // Characters: UTF-8 wherever the locale is; outside it the
        // line-drawing set only at a terminal that takes escape sequences.
        StyleCase{"utf8_terminal", {}, true, true, true, kUtf8},
        StyleCase{"utf8_pipe", {}, false, true, false, kUtf8},
        StyleCase{"utf8_pipe_forced_colours", {{"FORCE_COLOR", "1"}}, false, true, true, kUtf8},
        StyleCase{"utf8_dumb_terminal", {{"TERM", "dumb"}}, true, true, false, kUtf8},
        StyleCase{"no_color_terminal_keeps_bytes", {{"NO_COLOR", "1"}}, true, false, false, kBytes}),
    testing_support::CaseName());

// The low three bits are the colour, with blue in bit 0 and red in bit 2, the reverse of SGR. Bit
// 3 moves the foreground from the 30s to the 90s, bits 4 to 6 are the background and bit 7 blinks.
// So 0x1A is bright green, 92, on blue, 44. Steady attributes send 25 because no sequence starts
// with a reset, and an earlier blink would otherwise go on.
TEST(Sgr, SwapsDosColourOrderAndUsesBrightCodes) {
  struct Case {
    std::uint8_t attribute;
    const char* terminalBackground;
    const char* ownBackground;
  } cases[] = {
      {0x00, "\x1b[25;30m", "\x1b[25;30;40m"}, {0x01, "\x1b[25;34m", "\x1b[25;34;40m"},  // blue
      {0x02, "\x1b[25;32m", "\x1b[25;32;40m"}, {0x04, "\x1b[25;31m", "\x1b[25;31;40m"},  // red
      {0x05, "\x1b[25;35m", "\x1b[25;35;40m"},                                           // magenta
      {0x06, "\x1b[25;33m", "\x1b[25;33;40m"},                                           // brown: yellow slot
      {0x07, "\x1b[25;37m", "\x1b[25;37;40m"}, {0x09, "\x1b[25;94m", "\x1b[25;94;40m"},  // light blue
      {0x0B, "\x1b[25;96m", "\x1b[25;96;40m"},                                           // light cyan
      {0x0C, "\x1b[25;91m", "\x1b[25;91;40m"},                                           // light red
      {0x0D, "\x1b[25;95m", "\x1b[25;95;40m"},                                           // light magenta
      {0x0E, "\x1b[25;93m", "\x1b[25;93;40m"},                                           // yellow
      {0x0F, "\x1b[25;97m", "\x1b[25;97;40m"},                                           // white
      {0x8C, "\x1b[5;91m", "\x1b[5;91;40m"},                                             // blinking light red
      {0x1A, "\x1b[25;92m", "\x1b[25;92;44m"},                                           // on blue
      {0x4F, "\x1b[25;97m", "\x1b[25;97;41m"},                                           // on red
      {0xF0, "\x1b[5;30m", "\x1b[5;30;47m"},  // blink bit is no background
  };
  for (const Case& c : cases) {
    // Without a background of its own the attribute's background bits are dropped: 0x4F gives only
    // 97, not 41.
    EXPECT_EQ(SgrForAttribute(c.attribute, false), c.terminalBackground) << int(c.attribute);
    EXPECT_EQ(SgrForAttribute(c.attribute, true), c.ownBackground) << int(c.attribute);
  }
}

// What one screen writes: each step a text (or a clear) in an attribute, and
// the sequence that goes before it.
TEST(ScreenColours, BlackFromTheFirstClearOnAndEachAttributeOnceUntilAReset) {
  ScreenColours colours(true);
  EXPECT_FALSE(colours.onBlack());
  EXPECT_EQ(colours.ForText("before", 0x0D), "\x1b[25;95m");  // the terminal's background
  EXPECT_EQ(colours.ForText("again", 0x0D), "");
  // The colour goes out before the erase, since many terminals fill erased cells with the
  // background then in force.
  EXPECT_EQ(colours.ForClear(0x0D), "\x1b[25;95;40m\x1b[H\x1b[2J");  // the same colour, now on black
  EXPECT_TRUE(colours.onBlack());
  // The clear has already set this attribute, so the text needs nothing more.
  EXPECT_EQ(colours.ForText("banner", 0x0D), "");
  EXPECT_EQ(colours.ForText("", 0x0F), "");  // nothing shown, nothing set
  // Needed although the empty text had the same attribute, as that call left 0x0D remembered.
  EXPECT_EQ(colours.ForText("DONE!", 0x0F), "\x1b[25;97;40m");
  EXPECT_EQ(colours.ForClear(0x0F), "\x1b[H\x1b[2J");
  EXPECT_EQ(colours.ForText("\n", 0x8C), "\x1b[5;91;40m");
  colours.Forget();  // the terminal's colours came back
  // Forget drops the remembered attribute but not the black background: the same 0x8C is sent
  // again, still with 40.
  EXPECT_EQ(colours.ForText("*Press a key*", 0x8C), "\x1b[5;91;40m");
}

TEST(ScreenColours, WithoutColoursNoSequenceAtAll) {
  ScreenColours colours(false);
  EXPECT_EQ(colours.ForText("text", 0x0F), "");
  // Even the cursor move and the erase are left out, so a clear adds no bytes to piped output.
  EXPECT_EQ(colours.ForClear(0x07), "");
  EXPECT_EQ(colours.ForText("text", 0x0C), "");
}

TEST(Cp437, HighBytesBecomeTheirUnicodeCharacters) {
  // The expected text is UTF-8 only if the compiler encodes narrow literals that way.
  EXPECT_EQ(Cp437ToUtf8("\xC4\xC4"), "\u2500\u2500");
  EXPECT_EQ(Cp437ToUtf8("A\x80\xE1\xFF z"), "A\u00C7\u00DF\u00A0 z");
  EXPECT_EQ(Cp437ToUtf8("\xB0\xDB\xFE"), "\u2591\u2588\u25A0");
  // Bytes below 0x80 pass unchanged, the newline among them, although CP437 also has pictures for
  // control codes.
  EXPECT_EQ(Cp437ToUtf8("plain\n"), "plain\n");
}

TEST(LineDrawing, BoxLinesComeFromTheLineDrawingSet) {
  struct Case {
    const char* name;
    // A hex escape takes in every hex digit that follows, so the literal is split before the "b"
    // to keep it out of \xC4.
    std::string text;
    std::string drawn;
  } cases[] = {
      {"rule", std::string(51, '\xC4'), "\x1b(0" + std::string(51, 'q') + "\x1b(B"},
      {"rule_in_text",
       "a\xC4\xC4"
       "b\n",
       "a\x1b(0qq\x1b(Bb\n"},
      {"every_single_line", "\xDA\xC4\xC2\xBF\xB3\xC3\xC5\xB4\xC0\xC1\xD9", "\x1b(0lqwkxtnumvj\x1b(B"},
      {"two_runs", "\xC4 \xC4", "\x1b(0q\x1b(B \x1b(0q\x1b(B"},
      {"other_bytes_as_they_are", "\xCD\xB0\x80 plain", "\xCD\xB0\x80 plain"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithLineDrawing(c.text), c.drawn) << c.name;
    EXPECT_EQ(EncodeGlyphs(c.text, Glyphs::kLineDrawing), c.drawn) << c.name;
    EXPECT_EQ(EncodeGlyphs(c.text, Glyphs::kCp437), c.text) << c.name;
    // Compares with the converter itself, so this shows only that the two agree; the characters
    // are checked in the Cp437 test.
    EXPECT_EQ(EncodeGlyphs(c.text, Glyphs::kUtf8), Cp437ToUtf8(c.text)) << c.name;
  }
}

}  // namespace
