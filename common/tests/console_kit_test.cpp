// The console kit through the in-memory console: what the operator sees,
// in which colour, and which keys count.
#include "console_kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "console.h"
#include "io_result.h"
#include "memory_console.h"
#include "named_case.h"
#include "temp_dir.h"

namespace {

using testing_support::MemoryConsole;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;

// A count of zero or below gives empty text rather than an error, and a result longer than 255
// characters is cut there without one.
TEST(RepeatText, CountsAndTheCut) {
  EXPECT_EQ(RepeatText(0, "x"), "");
  EXPECT_EQ(RepeatText(-5, "x"), "");
  EXPECT_EQ(RepeatText(51, "\xC4"), std::string(51, '\xC4'));
  // 300 repeats of two characters would make 600. The cut keeps indexes 0 to 254, and since 254 is
  // even the last character is 'a': a pair may be split by the cut.
  const Text cut = RepeatText(300, "ab");
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.back(), 'a');
}

TEST(IntToText, DigitsWithSign) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  // The smallest value has no positive counterpart in 32 bits, so a conversion that simply negates
  // first would overflow. It is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(IntToGroupedText, CommaInFrontOfEachGroupOfThree) {
  // The negative rows guard the sign against being counted as a digit: -123 has three digits and
  // must not become "-,123", while -1234 gets its comma after the 1.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"},
      {12, "12"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {65535, "65,535"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-1, "-1"},
      {-123, "-123"},
      {-1234, "-1,234"},
      {-2147483647 - 1, "-2,147,483,648"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(IntToGroupedText(value), text) << value;
}

TEST(ConsoleKit, WritesInTheirColoursAndTheColourStays) {
  MemoryConsole console;
  WriteColor(5, "ab");
  WriteLineColor(13, "cd");
  ConsoleWrite("ef");  // no colour of its own: the one last set
  BlankLine();
  WriteColor(28, "blink");  // 16 and above: colour mod 16 with blink
  ClearScreen();
  // "ef" has no tag of its own because colour 13 is still in force. 28 is 16 + 12, hence colour 12
  // with blink.
  EXPECT_EQ(console.Transcript(), "{5}ab{13}cd\nef\n{12+blink}blink{clear}");
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(ConsoleKit, SetForegroundKeepsTheBackground) {
  MemoryConsole console;
  SetForeground(0x0F);
  EXPECT_EQ(CurrentAttribute(), 0x0F);
  SetForeground(0x12);
  // 0x12 is 18: the low four bits give colour 2 and the 16 becomes the blink bit 0x80, together
  // 0x82. Copied unchanged, the 16 would land in the background bits.
  EXPECT_EQ(CurrentAttribute(), 0x82);
  SetForeground(0x03);
  EXPECT_EQ(CurrentAttribute(), 0x03) << "blink goes with a colour below 16";
}

// One question: the keys waiting for it, and what must be returned, shown and left unread. The
// expected screen includes the "next" that the test writes after the answer.
struct AskCase {
  const char* name;
  char defaultKey;
  AnswerEcho echo;
  std::string keys;
  bool answer;
  const char* screen;
  std::size_t keysLeft;
  bool unanswered = false;  // the input ended before Y, N or Enter
};

using testing_support::PrintTo;

class AskYesNoTest : public testing::TestWithParam<AskCase> {};

TEST_P(AskYesNoTest, AnswersAndEchoes) {
  const AskCase& c = GetParam();
  MemoryConsole console;
  // A known colour before the question makes the transcript start with {11} and shows whether the
  // echo changes it.
  SetForeground(11);
  console.Type(c.keys);
  EXPECT_EQ(AskYesNo("Go ahead", c.defaultKey, c.echo), c.answer);
  // Text written after the answer shows where the question leaves the line and the colour: after a
  // green echo it follows an empty line and has no new tag, so colour 2 stays.
  ConsoleWrite("next");
  EXPECT_EQ(console.Transcript(), c.screen);
  EXPECT_EQ(console.KeysLeft(), c.keysLeft);
  // The answer alone cannot tell a typed Enter from the end of the input, since both give the
  // default; this flag can.
  EXPECT_EQ(QuestionUnanswered(), c.unanswered);
}

constexpr auto kSame = AnswerEcho::kSameLine;
constexpr auto kGreen = AnswerEcho::kGreenLine;

// In "stops_at_the_answer" the first of three keys answers, so two stay for the next reader. In
// "other_keys_ignored" the space after \x1b also ends the hex escape, which would otherwise take
// in the 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AskYesNoTest,
    testing::Values(
        AskCase{"yes_same_line", 'N', kSame, "Y", true, "{11}Go ahead ? (Y/[N]) Yes\nnext", 0},
        AskCase{"lower_case_yes", 'N', kSame, "y", true, "{11}Go ahead ? (Y/[N]) Yes\nnext", 0},
        AskCase{"lower_case_no", 'N', kSame, "n", false, "{11}Go ahead ? (Y/[N]) No\nnext", 0},
        AskCase{"enter_takes_default_no", 'N', kSame, "\n", false, "{11}Go ahead ? (Y/[N]) No\nnext", 0},
        AskCase{"enter_takes_default_yes", 'Y', kSame, "\n", true, "{11}Go ahead ? ([Y]/N) Yes\nnext", 0},
        AskCase{"lower_case_default", 'y', kSame, "\n", true, "{11}Go ahead ? ([Y]/N) Yes\nnext", 0},
        AskCase{"other_default_is_no", 'x', kSame, "\n", false, "{11}Go ahead ? (Y/[N]) No\nnext", 0},
        AskCase{"other_keys_ignored", 'N', kSame, "\x1b 1xq\tY", true, "{11}Go ahead ? (Y/[N]) Yes\nnext", 0},
        AskCase{"stops_at_the_answer", 'N', kSame, "nYY", false, "{11}Go ahead ? (Y/[N]) No\nnext", 2},
        AskCase{"green_line_echo", 'N', kGreen, "Y", true, "{11}Go ahead ? (Y/[N]){2} Yes\n\nnext", 0},
        AskCase{"green_line_echo_no", 'N', kGreen, "\n", false, "{11}Go ahead ? (Y/[N]){2} No\n\nnext", 0},
        // The end of the input answers as Enter does, but no one answered.
        AskCase{"end_of_input", 'N', kSame, "", false, "{11}Go ahead ? (Y/[N]) No\nnext", 0, true},
        AskCase{"other_keys_then_the_end", 'N', kGreen, "q1", false, "{11}Go ahead ? (Y/[N]){2} No\n\nnext",
                0, true},
        AskCase{"end_of_input_takes_default_yes", 'Y', kSame, "x", true, "{11}Go ahead ? ([Y]/N) Yes\nnext",
                0, true}),
    testing_support::CaseName());

TEST(AskYesNo, KeysWithoutACharacterAreIgnoredButTheirScanCodeIsTested) {
  MemoryConsole console;
  console.TypeExtended(72);  // Up: code 0, then 72 ("H")
  console.TypeExtended(59);  // F1
  console.Type("Y");
  // The default is no, so a yes can only come from the typed Y; the codes 0, 72, 0 and 59 before
  // it are passed over.
  EXPECT_TRUE(AskYesNo("Q", 'N', AnswerEcho::kSameLine));
  EXPECT_EQ(testing_support::PlainText(console.Transcript()), "Q ? (Y/[N]) Yes\n");

  // Shift-F6 has the scan code 89, the code of "Y".
  console.TypeExtended(89);
  // No letter was typed here: the 0 is skipped and the 89 after it is taken as "Y".
  EXPECT_TRUE(AskYesNo("Q", 'N', AnswerEcho::kSameLine));
}

TEST(PressAKey, WaitsForOneKeyAndEndsTheLine) {
  MemoryConsole console;
  SetForeground(15);
  console.Type("ab");
  PressAKey();
  EXPECT_EQ(console.Transcript(), "{15}*Press a key*\n");
  // Of the two waiting keys one is used up, and the transcript shows that it is not echoed.
  EXPECT_EQ(console.KeysLeft(), 1u);
}

TEST(ConsoleKitDeathTest, FailedConsoleWriteEndsWith101) {
  // The block runs in a child process, so its end can be observed from here. No check follows the
  // write: the failed write itself must end the program. The empty pattern accepts whatever is on
  // standard error.
  EXPECT_EXIT(
      {
        MemoryConsole console;
        console.FailWrites(true);
        WriteLineColor(2, "lost");
      },
      testing::ExitedWithCode(101), "");
}

// Global because a function registered with atexit takes no arguments.
MemoryConsole* breakConsole = nullptr;

// Runs while the child is exiting, after the break has been handled, and reports on standard
// error, where the death test looks. The console is made with new and not deleted, so it still
// exists at that point.
void ShowBreakConsoleAtExit() {
  std::fprintf(stderr, "[%s] keys left: %zu\n", breakConsole->Transcript().c_str(), breakConsole->KeysLeft());
}

// Ctrl-Break takes effect at the next console write or key read: waiting
// keys are dropped, "^C" and a line end are shown, and the program ends
// with status 255; the write itself never happens.
TEST(ConsoleKitDeathTest, BreakShowsCaretCDropsKeysAndEndsWith255) {
  // Both ways into the break must give the same report. Eleven keys are waiting: a read that
  // merely took one would leave ten, not 0.
  for (const bool atKeyRead : {false, true}) {
    EXPECT_EXIT(
        {
          breakConsole = new MemoryConsole;
          std::atexit(ShowBreakConsoleAtExit);
          breakConsole->Type("typed ahead");
          SetForeground(3);
          RequestBreak();
          if (atKeyRead) {
            ReadKeyPress();
          } else {
            ConsoleWrite("after");
          }
        },
        testing::ExitedWithCode(255), "^\\[\\{3\\}\\^C\n\\] keys left: 0\n$");
  }
}

TEST(FileExists, CountsReadableFilesOnly) {
  TempDir dir;
  ScopedCurrentDirectory inside(dir.path());
  dir.Write("DATA/PLAIN.DAT", "x");
  dir.Write("DATA/LOCKED.DAT", "x");
  chmod(dir.At("DATA/LOCKED.DAT").c_str(), 0444);
  std::filesystem::create_directories(dir.At("DATA/FOLDER"));
  MemoryConsole console;
  // Clears a code that an earlier test may have left, so that the check for 0 below speaks only of
  // the FileExists calls.
  TakeIoResult();
  EXPECT_TRUE(FileExists("DATA\\PLAIN.DAT"));
  EXPECT_TRUE(FileExists("data\\plain.dat"));
  EXPECT_TRUE(FileExists("DATA\\LOCKED.DAT")) << "read-only counts as present";
  EXPECT_FALSE(FileExists("DATA\\MISSING.DAT"));
  EXPECT_FALSE(FileExists("NODIR\\PLAIN.DAT"));
  // A directory of that name does not count as a file.
  EXPECT_FALSE(FileExists("DATA\\FOLDER"));
  EXPECT_EQ(TakeIoResult(), 0) << "no I/O result stays pending";
  EXPECT_FALSE(dir.Exists("DATA/MISSING.DAT")) << "the probe creates nothing";
  EXPECT_EQ(console.Transcript(), "");
}

TEST(EraseFile, TrueOnlyWhenTheFileWasErased) {
  TempDir dir;
  ScopedCurrentDirectory inside(dir.path());
  dir.Write("DATA/GONE.DAT", "x");
  dir.Write("DATA/LOCKED.DAT", "x");
  chmod(dir.At("DATA/LOCKED.DAT").c_str(), 0444);
  MemoryConsole console;
  TakeIoResult();
  EXPECT_TRUE(EraseFile("DATA\\gone.dat"));
  EXPECT_FALSE(dir.Exists("DATA/GONE.DAT"));
  // The same file again, now gone: a missing file gives false, not an error.
  EXPECT_FALSE(EraseFile("DATA\\GONE.DAT"));
  // On POSIX systems removing a file depends on the permissions of its directory, not its own, so
  // a plain unlink could succeed here. The read-only mode has to be respected by EraseFile itself.
  EXPECT_FALSE(EraseFile("DATA\\LOCKED.DAT"));
  EXPECT_TRUE(dir.Exists("DATA/LOCKED.DAT"));
  EXPECT_FALSE(EraseFile("NODIR\\X.DAT"));
  // The three refusals above are told by the return value alone; a pending code would surface at
  // the caller's next I/O check.
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(console.Transcript(), "") << "writes nothing";
}

}  // namespace
