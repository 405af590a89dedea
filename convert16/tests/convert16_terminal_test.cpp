// convert16 at a terminal: single key presses without Enter and without
// echo, keys without a character, Ctrl-C, the screen on the DOS screen's
// black, and the terminal's mode and colours put back on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

#include "converter_screen.h"
#include "expected_screens.h"
#include "gamegen.h"
#include "named_case.h"
#include "pty_session.h"
#include "reference_layouts.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"
#include "terminal_checks.h"
#include "utf8_locale.h"

namespace {

using expected_screens::convert16::CompleteScreen;
using expected_screens::convert16::kErasedOnliners;
using testing_support::AnswerYes;
using testing_support::Banner;
using testing_support::BannerSeen;
using testing_support::DecodedScreen;
using testing_support::HaveUtf8Locale;
using testing_support::kBannerCp437;
using testing_support::kBannerLineDrawing;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::LineModeOn;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::RenditionAfter;
using testing_support::Restored;
using testing_support::Seen;
using testing_support::SeenAfter;
using testing_support::TempDir;
using testing_support::WithoutCarriageReturns;

// The expected size comes from the reference model and not from the program's own record layout,
// so an error in that layout cannot confirm itself.
constexpr std::size_t kNewSize = reference::kMailV16;

// Cases of the tables below print as their names.
using testing_support::PrintTo;

// Sets no environment entries; the colour and locale tests add theirs to the returned options
// before they start the session.
PtyOptions At(const TempDir& game) {
  PtyOptions options;
  options.program = testing_support::Convert16Path();
  options.directory = game.path();
  return options;
}

TEST(Convert16Terminal, OneKeyWithoutEnterAnswersAndConverts) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 4);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  // While the program waits for the key: no line input, no echo.
  const termios waiting = session.TerminalMode();
  // ICANON off means that a key arrives without Enter, ECHO off that the terminal does not show
  // it. Both bits can only be judged while the program waits, because the mode is put back at the
  // exit.
  EXPECT_EQ(waiting.c_lflag & ICANON, 0u);
  EXPECT_EQ(waiting.c_lflag & ECHO, 0u);

  ASSERT_TRUE(session.Send("y"));
  ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
  // Read before the second key is sent: the conversion must be complete when the pause appears,
  // and must not depend on the key that ends it.
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 2 * kNewSize);
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // Colours on a terminal without being asked for, all on black from the
  // first clear on; the typed keys nowhere.
  EXPECT_EQ(DecodedScreen(session), CompleteScreen(kErasedOnliners, BannerSeen()));
  EXPECT_TRUE(Restored(session));
}

// One row is one key press that has to mean No; the bytes are sent in a single write.
struct DeclineKey {
  const char* name;
  std::string bytes;
};

class Convert16TerminalDeclines : public testing::TestWithParam<DeclineKey> {};

TEST_P(Convert16TerminalDeclines, OnOneKey) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send(GetParam().bytes));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // The word "No" is the program's own text, because the key itself is not echoed. An exact match
  // also shows that nothing else, such as progress text, follows a refusal.
  EXPECT_EQ(SeenAfter(session, kQuestion), " No\n\nAborted.\n");
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 1 * gamegen::kMailV15Size);
  // The cleanup belongs to a completed conversion, so after a refusal the online list has to be
  // there still.
  EXPECT_TRUE(game.Exists("ONLINERS.DAT"));
  EXPECT_TRUE(Restored(session));
}

// Enter counts as the default, the N in brackets. It is tried as carriage return and as line feed,
// because which of the two a program reads for Enter depends on the terminal's input mode.
INSTANTIATE_TEST_SUITE_P(
    Keys, Convert16TerminalDeclines,
    testing::Values(DeclineKey{"LowerCaseN", "n"}, DeclineKey{"UpperCaseN", "N"},
                    DeclineKey{"EnterAsCarriageReturn", "\r"}, DeclineKey{"EnterAsLineFeed", "\n"}),
    testing_support::CaseName());

// One key press can be several bytes: the arrow key is the three bytes ESC, "[" and "A", and has
// to end the pause as one key.
struct PauseKey {
  const char* name;
  std::string bytes;
};

class Convert16KeyPause : public testing::TestWithParam<PauseKey> {};

TEST_P(Convert16KeyPause, ReturnsOnAnySingleKeyWithoutEcho) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send(GetParam().bytes));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "the key did not end the pause:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // Only the line end may follow the pause text. An echoed letter, or the "[A" left over from an
  // arrow key, would appear here and fail the comparison.
  EXPECT_EQ(SeenAfter(session, kKeyPause), "\n");
  EXPECT_TRUE(Restored(session));
}

// The lone Escape is the hard row: its byte also begins the arrow and function key sequences, so
// the program has to decide that nothing more is coming.
INSTANTIATE_TEST_SUITE_P(
    Keys, Convert16KeyPause,
    testing::Values(PauseKey{"Letter", "q"}, PauseKey{"Space", " "}, PauseKey{"Enter", "\r"},
                    PauseKey{"Digit", "7"}, PauseKey{"ArrowUp", "\x1b[A"},
                    PauseKey{"FunctionKeyF1", "\x1bOP"}, PauseKey{"Escape", "\x1b"}),
    testing_support::CaseName());

// The environment entries are the settings under test; the flag says whether the output may
// contain escape sequences at all.
struct ColourCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  bool colours;
};

class Convert16TerminalColours : public testing::TestWithParam<ColourCase> {};

// Answering "n" keeps the run short, as colours already show in what is written up to the
// question. The visible text after the question must be the same with and without colours.
TEST_P(Convert16TerminalColours, FollowTheColourSettings) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtyOptions options = At(game);
  options.environment = GetParam().environment;
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send("n"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // One escape byte anywhere counts as colour output, so a row without colours also rules out a
  // stray clear or reset sequence.
  const bool escapes = session.Output().find('\x1b') != std::string::npos;
  EXPECT_EQ(escapes, GetParam().colours) << session.Output();
  EXPECT_EQ(SeenAfter(session, kQuestion), " No\n\nAborted.\n");
}

// The rows fix an order of precedence: NO_COLOR wins over CLICOLOR_FORCE, and a forcing variable
// wins over TERM=dumb. CLICOLOR_FORCE=0 merely fails to force; it does not switch colours off at
// an ordinary terminal.
INSTANTIATE_TEST_SUITE_P(
    Settings, Convert16TerminalColours,
    testing::Values(ColourCase{"Terminal", {}, true},
                    ColourCase{"DumbTerminal", {{"TERM", "dumb"}}, false},
                    ColourCase{"NoColor", {{"NO_COLOR", "1"}}, false},
                    ColourCase{"CliColorForceOnADumbTerminal", {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true},
                    ColourCase{"CliColorForceZero", {{"CLICOLOR_FORCE", "0"}}, true},
                    ColourCase{"ForceColorOnADumbTerminal", {{"TERM", "dumb"}, {"FORCE_COLOR", "1"}}, true},
                    ColourCase{"NoColorBeatsForcing", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false}),
    testing_support::CaseName());

// Keys that answer nothing leave the screen as it is; the run then looks
// exactly like a run with the answer key alone.
TEST(Convert16Terminal, KeysWithoutAnAnswerChangeNothingOnTheScreen) {
  // Holds the raw output of a run with "y" and "q" alone, escape sequences included. The second
  // run is compared with it byte for byte, so even an invisible extra sequence would count as a
  // change.
  std::string reference;
  {
    TempDir game;
    gamegen::WriteGameV15(game.path(), 1, 4);
    PtySession session(At(game));
    ASSERT_TRUE(AnswerYes(session)) << session.Output();
    ASSERT_TRUE(session.Send("q"));
    ASSERT_TRUE(session.WaitForExit().has_value());
    reference = session.Output();
  }

  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  // Output may still trickle in after the question text. Without this wait the snapshot could be
  // too short, and the later comparison would blame the keys for it.
  session.ReadUntilQuiet(100);
  const std::string atQuestion = session.Output();
  // Arrow keys, F1 and F5 as whole sequences, then plain characters. Enter and "n" must not be
  // added here, since they answer the question and would end the run.
  for (const std::string keys : {"\x1b[A", "\x1b[B", "\x1bOP", "\x1b[15~", "x", "1", " ", "\t"}) {
    ASSERT_TRUE(session.Send(keys));
  }
  session.ReadUntilQuiet(300);
  ASSERT_EQ(session.Output(), atQuestion) << "the keys changed the screen";
  // Escape alone: told from a sequence by a short wait.
  ASSERT_TRUE(session.Send("\x1b"));
  // The pause also keeps the next key apart from the Escape: ESC directly followed by "y" is how
  // terminals send Alt and y together.
  session.ReadUntilQuiet(400);
  ASSERT_EQ(session.Output(), atQuestion) << "Escape changed the screen";
  ASSERT_TRUE(session.Send("y"));
  // Sending "y" again does not spoil the final comparison, because a dropped key writes nothing.
  // Without the second try a slow machine could leave the test waiting for a pause that never
  // comes.
  if (!session.WaitFor(" Yes", 2000)) {
    // Read late, the Escape and the "y" made one Alt key, which is dropped.
    ASSERT_TRUE(session.Send("y"));
  }
  ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(session.Output(), reference);
  EXPECT_TRUE(Restored(session));
}

TEST(Convert16Terminal, CtrlCAtTheQuestionEndsWith255AndTouchesNothing) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 4);
  const auto mail = game.Read("DATA/MAIL.DAT");
  const auto data = game.List("DATA");
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send("\x03"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 255);
  // Exit status 255 with no signal: the program ends itself after Ctrl-C and is not killed by
  // SIGINT.
  EXPECT_EQ(end->signal, 0);
  EXPECT_EQ(SeenAfter(session, kQuestion), "^C\n");
  EXPECT_TRUE(game.Read("DATA/MAIL.DAT") == mail);
  // The directory listing would reveal a temporary file left in DATA, which comparing the mail
  // file alone would miss.
  EXPECT_EQ(game.List("DATA"), data);
  EXPECT_TRUE(game.Exists("ONLINERS.DAT"));
  EXPECT_TRUE(Restored(session));
}

// Ctrl-C here changes the exit status from 0 to 255 and the text after the pause, but not the
// result on disk: both records are already in the new size.
TEST(Convert16Terminal, CtrlCAtTheKeyPauseEndsWith255AfterTheConversion) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 4);
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send("\x03"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 255);
  EXPECT_EQ(SeenAfter(session, kKeyPause), "^C\n");
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 2 * kNewSize);
  EXPECT_TRUE(Restored(session));
}

TEST(Convert16Terminal, RunTimeErrorResetsColoursAndTerminal) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 4);
  // Takes away the write permission, so the question is still asked as usual and the failure comes
  // only after the "y", when colours and key mode are already set and have to be undone.
  ASSERT_EQ(chmod(game.At("DATA/MAIL.DAT").c_str(), 0444), 0);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send("y"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 5);
  // The report in the terminal's own colours.
  const std::string screen = DecodedScreen(session);
  // The mark directly before the report means that the colours were reset before its first
  // character, not merely by the time the program ended.
  EXPECT_NE(screen.find("{-}Runtime error 005 at "), std::string::npos) << screen;
  EXPECT_TRUE(Restored(session));
}

// The two flags describe what the environment should lead to; together they select the one form in
// which the banner's lines are expected.
struct LocaleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  bool utf8;
  bool colours;
};

class Convert16TerminalLocale : public testing::TestWithParam<LocaleCase> {};

// The banner's code page 437 line characters are seen as lines in every
// locale: as U+2500 in a UTF-8 locale, from the terminal's line-drawing set
// in any other. Only a terminal without colours, which gets no escape
// sequence at all, gets the code page 437 byte itself.
TEST_P(Convert16TerminalLocale, ShowsTheBannerAsLines) {
  const LocaleCase& c = GetParam();
  // Only the UTF-8 rows depend on an installed locale; the rows for the C locale run on every
  // machine.
  if (c.utf8 && !HaveUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtyOptions options = At(game);
  options.environment = c.environment;
  PtySession session(options);
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  const std::string& output = session.Output();
  // Each row allows one banner form and excludes the other two. CLocale has colours without UTF-8
  // and gets line drawing; the Utf8 rows get U+2500; CLocaleWithoutColours has neither and gets
  // the plain byte.
  const bool lineDrawing = c.colours && !c.utf8;
  EXPECT_EQ(output.find(kBannerLineDrawing) != std::string::npos, lineDrawing) << output;
  EXPECT_EQ(output.find(Banner(true)) != std::string::npos, c.utf8) << output;
  EXPECT_EQ(output.find(kBannerCp437) != std::string::npos, !c.utf8 && !c.colours) << output;
  // Looks for the single byte anywhere, not just in a complete banner. U+2500 is E2 94 80 in
  // UTF-8, so a correct UTF-8 banner does not trip this check.
  EXPECT_EQ(output.find('\xC4') != std::string::npos, !c.utf8 && !c.colours) << output;
  if (c.colours) {
    // The screen has to open with the clear, an empty line and the banner in colour 13; comparing
    // only this prefix keeps the rest of the run out of the check.
    const std::string top = "{clear}\n{13}" + BannerSeen() + "\n";
    EXPECT_EQ(DecodedScreen(session).substr(0, top.size()), top) << DecodedScreen(session);
  } else {
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  }
  EXPECT_NE(Seen(session).find("DONE! Go ahead and test the game."), std::string::npos);
  EXPECT_TRUE(Restored(session));
}

// Utf8WithoutColours shows that the two settings are independent: U+2500 is an ordinary character
// and needs no escape sequence, so the lines survive without colours.
INSTANTIATE_TEST_SUITE_P(
    Locales, Convert16TerminalLocale,
    testing::Values(LocaleCase{"CLocale", {}, false, true},
                    LocaleCase{"CLocaleWithoutColours", {{"NO_COLOR", "1"}}, false, false},
                    LocaleCase{"CLocaleFromLang", {{"LC_ALL", ""}, {"LANG", "C"}}, false, true},
                    LocaleCase{"Utf8FromLcAll", {{"LC_ALL", "C.UTF-8"}}, true, true},
                    LocaleCase{"Utf8FromLang", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true, true},
                    LocaleCase{"Utf8WithoutColours", {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}}, true, false}),
    testing_support::CaseName());

// Stopped at the key pause (Ctrl-Z), the program gives the terminal its own
// colours and mode back for the shell; continued, it shows its colours and
// reads single keys again. Under the test's terminal the program's process
// group has no shell to stop it for, so it goes on at once, as after "fg".
TEST(Convert16Terminal, StopGivesTheShellItsColoursAndContinuingTakesTheScreenBack) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  // Marks where the output stood before the stop. The wait below searches from here, so that a
  // reset written earlier cannot satisfy it.
  const std::size_t atPause = session.Output().size();
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitFor("\x1b[0m", 20000, atPause)) << session.Output();
  // This holds although the program goes on at once, because after continuing it writes nothing
  // until the next key; the reset stays the last sequence until "q" is sent.
  EXPECT_EQ(RenditionAfter(WithoutCarriageReturns(session.Output())), "{-}");
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "the key did not end the pause:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(DecodedScreen(session), CompleteScreen(kErasedOnliners, BannerSeen()));
  // Reset at the stop; the line end after the key is white on black again.
  const std::string after = WithoutCarriageReturns(session.Output().substr(atPause));
  // In order: the ASCII character set and the colour reset at the stop; blinking off and bright
  // white on black, put before the line end that "q" causes; then the same character set and reset
  // again at the exit.
  EXPECT_EQ(after, "\x1b(B\x1b[0m\x1b[25;97;40m\n\x1b(B\x1b[0m") << after;
  EXPECT_TRUE(Restored(session));
}

class Convert16TerminalSignals : public testing::TestWithParam<int> {};

TEST_P(Convert16TerminalSignals, RestoreTheTerminalAndEndAsTheSignalWould) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 1, 4);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  // Proves that the program really changed the mode. Otherwise the check for a restored terminal
  // would also pass for a program that had never touched it.
  ASSERT_FALSE(LineModeOn(session.TerminalMode())) << "key mode not set at the question";
  session.Signal(GetParam());
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  // The shell must see death by this very signal, so restoring the terminal may not turn it into
  // an ordinary exit.
  EXPECT_EQ(end->signal, GetParam());
  EXPECT_TRUE(Restored(session));
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 1 * gamegen::kMailV15Size);
}

// The test name is the system's description of the signal. GoogleTest accepts only letters, digits
// and underscores in names, so a signal whose description contains a space cannot simply be added
// here.
INSTANTIATE_TEST_SUITE_P(Signals, Convert16TerminalSignals, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

}  // namespace
