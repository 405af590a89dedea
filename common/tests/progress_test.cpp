// The progress of a long conversion: when a figure is drawn and which, and
// the bytes that draw it on a terminal over the one before.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/progress_drawing.h"
#include "named_case.h"

namespace {

using progress::FigureToDraw;
using progress::kNoFigure;
using progress::Milliseconds;
using progress::Shown;

// One row of the table: the progress made, the time since the start and what was last drawn go in,
// and the figure to draw comes out. The time inside shown counts from the same start as elapsed,
// since the quarter-second rule compares the two.
struct FigureCase {
  const char* name;
  std::uint64_t done;
  std::uint64_t total;
  Milliseconds elapsed;
  Shown shown;
  int figure;  // kNoFigure: the screen stays as it is
};

using testing_support::PrintTo;

class ProgressFigures : public testing::TestWithParam<FigureCase> {};

TEST_P(ProgressFigures, ShowHowFarTheFileIs) {
  const FigureCase& c = GetParam();
  EXPECT_EQ(FigureToDraw(c.done, c.total, c.elapsed, c.shown), c.figure);
}

// Stands for nothing drawn yet. It must stay distinct from a drawn 0, or the row that expects 0 as
// its first figure would count as a repeat and draw nothing.
constexpr Shown kNothing{};
// Times 100 this no longer fits in 32 bits, so the two rows that use it also check that the
// percentage is worked out in a wider type.
constexpr std::uint64_t kLargest = 2147483647;  // records a file can hold

// The two time limits differ at their edges: the first figure needs more than 1000 ms (1000 is too
// early, 1001 is not), while a later one may come at exactly 250 ms (1749 - 1500 = 249 is too
// early, 1750 - 1500 = 250 is enough). Percentages are cut, not rounded, so 4299 of 10000 gives
// 42, and they stop at 99 even when done reaches or passes total. A total of zero gives no figure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressFigures,
    testing::Values(
        FigureCase{"nothing_within_the_first_second", 500, 1000, Milliseconds(1000), kNothing, kNoFigure},
        FigureCase{"the_first_after_a_second", 420, 1000, Milliseconds(1001), kNothing, 42},
        FigureCase{"rounded_down", 4299, 10000, Milliseconds(5000), kNothing, 42},
        FigureCase{"below_one_percent_is_zero", 9, 1000, Milliseconds(3000), kNothing, 0},
        FigureCase{"never_one_hundred", 1000, 1000, Milliseconds(3000), kNothing, 99},
        FigureCase{"more_done_than_planned", 2000, 1000, Milliseconds(3000), kNothing, 99},
        FigureCase{"an_empty_file", 0, 0, Milliseconds(3000), kNothing, kNoFigure},
        FigureCase{"the_same_figure_is_not_drawn_again", 425, 1000, Milliseconds(3000),
                   Shown{42, Milliseconds(1500)}, kNoFigure},
        FigureCase{"not_within_a_quarter_second_of_the_last", 500, 1000, Milliseconds(1749),
                   Shown{42, Milliseconds(1500)}, kNoFigure},
        FigureCase{"a_quarter_second_after_the_last", 500, 1000, Milliseconds(1750),
                   Shown{42, Milliseconds(1500)}, 50},
        FigureCase{"the_largest_file_half_done", kLargest / 2, kLargest, Milliseconds(9000), kNothing, 49},
        FigureCase{"the_largest_file_nearly_done", kLargest - 1, kLargest, Milliseconds(9000), kNothing, 99}),
    testing_support::CaseName());

// The constant width lets each figure cover the one before it exactly, with no blanks to add.
TEST(ProgressFigureText, FourCharactersWide) {
  EXPECT_EQ(progress::FigureText(0), "  0%");
  EXPECT_EQ(progress::FigureText(7), "  7%");
  EXPECT_EQ(progress::FigureText(42), " 42%");
  EXPECT_EQ(progress::FigureText(99), " 99%");
}

TEST(ProgressDrawing, OverTheTextBefore) {
  struct Case {
    // Characters of the earlier text left of the cursor, and so the number of backspaces sent
    // first. With 4 shown and "ab" to draw, two blanks cover the rest and two more backspaces
    // leave the cursor just after the new text, where the next drawing expects it.
    std::size_t shown;
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {0, " 42%", " 42%"},              // the first, at the cursor
      {4, " 43%", "\b\b\b\b 43%"},      // over the one before
      {4, "", "\b\b\b\b    \b\b\b\b"},  // wiped: the cursor where it began
      {4, "ab", "\b\b\b\bab  \b\b"},    // a shorter text blanks the rest
      {0, "", ""},                      // nothing to wipe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ProgressBytes(c.shown, c.text), c.bytes) << c.shown << " \"" << c.text << "\"";
  }
}

// Backspaces cannot be relied on to return to an earlier line, so text that would reach the last
// column is refused: 79 of 80 fits, 80 does not. A width of 0 does not prevent drawing.
TEST(ProgressDrawing, OnlyWhereItStaysOnItsLine) {
  EXPECT_TRUE(host::ProgressFits(47, 80));
  EXPECT_TRUE(host::ProgressFits(79, 80));
  EXPECT_FALSE(host::ProgressFits(80, 80)) << "the last column";
  EXPECT_FALSE(host::ProgressFits(47, 46));
  EXPECT_TRUE(host::ProgressFits(500, 0)) << "a width that is not known";
}

// Both conditions must hold: output to a terminal, and a terminal type other than "dumb". A null
// type alone does not prevent drawing.
TEST(ProgressDrawing, OnlyOnATerminalThatMovesItsCursor) {
  EXPECT_TRUE(host::ProgressDrawn(nullptr, true));
  EXPECT_TRUE(host::ProgressDrawn("xterm-256color", true));
  EXPECT_TRUE(host::ProgressDrawn("linux", true));
  EXPECT_FALSE(host::ProgressDrawn("dumb", true));
  EXPECT_FALSE(host::ProgressDrawn("xterm", false)) << "a pipe or a file";
  EXPECT_FALSE(host::ProgressDrawn(nullptr, false));
}

}  // namespace
