// convert17 at a terminal, as the operator meets it: the screen with its
// colours on the DOS screen's black and its box-drawing characters drawn as
// lines, answers with one key press and no Enter, keys that answer nothing,
// the key pause, Ctrl-C, and the terminal's mode and colours put back on
// every way out. The expected screens are written out here
// in full, as the operator reads them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <utility>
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

namespace fs = std::filesystem;
using testing_support::AnswerYes;
using testing_support::Banner;
using testing_support::BannerSeen;
using testing_support::Bytes;
using testing_support::DecodedScreen;
using testing_support::HaveUtf8Locale;
using testing_support::kBannerLineDrawing;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PlainText;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::SeenAfter;
using testing_support::TempDir;
using testing_support::WithoutCarriageReturns;
using Environment = std::vector<std::pair<std::string, std::string>>;

using reference::kKingV17;
using reference::kPlayerV17;

// Cases of the tables below print as their names.
using testing_support::PrintTo;

// The screens as the terminal shows them, the banner drawn as lines.
namespace screens = expected_screens::convert17;
std::string CompleteScreen() { return screens::CompleteScreen(BannerSeen()); }
std::string DeclinedScreen() { return screens::DeclinedScreen(BannerSeen()); }

// ---------------------------------------------------------------------------
// Running the program at a terminal

PtyOptions At(const TempDir& game, const Environment& environment = {}) {
  PtyOptions options;
  options.program = testing_support::Convert17Path();
  options.directory = game.path();
  options.environment = environment;
  return options;
}

testing::AssertionResult InKeyMode(const termios& mode) {
  if ((mode.c_lflag & (ICANON | ECHO)) == 0 && mode.c_cc[VMIN] == 1 && mode.c_cc[VTIME] == 0 &&
      (mode.c_oflag & OPOST) != 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "ICANON " << ((mode.c_lflag & ICANON) != 0) << ", ECHO "
                                     << ((mode.c_lflag & ECHO) != 0) << ", VMIN "
                                     << int{mode.c_cc[VMIN]} << ", VTIME " << int{mode.c_cc[VTIME]}
                                     << ", OPOST " << ((mode.c_oflag & OPOST) != 0);
}

// The player and king files of a game directory, by name and content.
std::vector<std::pair<std::string, Bytes>> DataFiles(const TempDir& game) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& name : game.List("DATA")) {
    files.emplace_back(name, game.Read("DATA/" + name));
  }
  return files;
}

testing::AssertionResult AllConverted(const TempDir& game, int users, int npcs, int kings) {
  const auto size = [&](const char* path) { return fs::file_size(game.At(path)); };
  if (game.List("DATA") != std::vector<std::string>{"KING.DAT", "NPCS.DAT", "USERS.DAT"}) {
    return testing::AssertionFailure() << "other files than the three in DATA";
  }
  if (size("DATA/USERS.DAT") != users * kPlayerV17 ||
      size("DATA/NPCS.DAT") != npcs * kPlayerV17 ||
      size("DATA/KING.DAT") != kings * kKingV17) {
    return testing::AssertionFailure() << "sizes " << size("DATA/USERS.DAT") << ", "
                                       << size("DATA/NPCS.DAT") << ", " << size("DATA/KING.DAT");
  }
  return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// One key answers

TEST(Convert17Terminal, OneKeyWithoutEnterConvertsAndNothingTypedIsShown) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 3, 2, 4, 301);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  // While the program waits for the key: single keys, no echo, line ends
  // still shown as line ends.
  EXPECT_TRUE(InKeyMode(session.TerminalMode()));

  ASSERT_TRUE(session.Send("y"));
  ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
  // The files are converted before the key pause.
  EXPECT_TRUE(AllConverted(game, 3, 2, 4));
  EXPECT_TRUE(InKeyMode(session.TerminalMode()));
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // Colours on a terminal without being asked for; neither "y" nor "q"
  // anywhere on the screen.
  EXPECT_EQ(DecodedScreen(session), CompleteScreen());
  EXPECT_TRUE(Restored(session));
}

struct AnswerCase {
  const char* name;
  std::string key;
  bool converts;
};

class Convert17TerminalAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Convert17TerminalAnswers, OneKeyDecides) {
  const AnswerCase& c = GetParam();
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 1, 1, 302);
  const auto before = DataFiles(game);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send(c.key));
  if (c.converts) {
    ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
    ASSERT_TRUE(session.Send(" "));
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  if (c.converts) {
    EXPECT_EQ(DecodedScreen(session), CompleteScreen());
    EXPECT_TRUE(AllConverted(game, 2, 1, 1));
  } else {
    // No key pause after "Aborted.": the program ended by itself.
    EXPECT_EQ(DecodedScreen(session), DeclinedScreen());
    EXPECT_TRUE(DataFiles(game) == before);
  }
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Convert17TerminalAnswers,
    testing::Values(AnswerCase{"LowerCaseY", "y", true}, AnswerCase{"UpperCaseY", "Y", true},
                    AnswerCase{"LowerCaseN", "n", false}, AnswerCase{"UpperCaseN", "N", false},
                    AnswerCase{"EnterAsCarriageReturnTakesTheDefault", "\r", false},
                    AnswerCase{"EnterAsLineFeedTakesTheDefault", "\n", false}),
    testing_support::CaseName());

// Keys that answer nothing leave the screen exactly as it is, and the run
// then goes on as if they had never been typed.
TEST(Convert17Terminal, KeysWithoutAnAnswerChangeNothingOnTheScreen) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 1, 1, 1, 303);
  const auto before = DataFiles(game);
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  session.ReadUntilQuiet(100);
  const std::string atQuestion = session.Output();
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"Up", "\x1b[A"},      {"Down", "\x1b[B"},     {"Left", "\x1b[D"},   {"Right", "\x1b[C"},
      {"Home", "\x1b[H"},    {"End", "\x1b[F"},      {"PgUp", "\x1b[5~"},  {"Del", "\x1b[3~"},
      {"F1", "\x1bOP"},      {"F5", "\x1b[15~"},     {"F10", "\x1b[21~"},  {"digit 0", "0"},
      {"digit 9", "9"},      {"letter a", "a"},      {"letter Q", "Q"},    {"letter z", "z"},
      {"space", " "},        {"tab", "\t"},          {"backspace", "\x7f"}, {"Ctrl-A", "\x01"},
  };
  for (const auto& [name, bytes] : keys) {
    ASSERT_TRUE(session.Send(bytes)) << name;
    session.ReadUntilQuiet(60);
    ASSERT_EQ(session.Output(), atQuestion) << name << " changed the screen";
  }
  // Escape alone: told from the start of a sequence by a short wait.
  ASSERT_TRUE(session.Send("\x1b"));
  session.ReadUntilQuiet(400);
  ASSERT_EQ(session.Output(), atQuestion) << "Escape changed the screen";
  EXPECT_TRUE(DataFiles(game) == before);
  EXPECT_TRUE(InKeyMode(session.TerminalMode()));

  ASSERT_TRUE(session.Send("y"));
  if (!session.WaitFor(" Yes", 2000)) {
    // Read late, the Escape and the "y" made one Alt key, which is dropped.
    ASSERT_TRUE(session.Send("y"));
  }
  ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(DecodedScreen(session), CompleteScreen());
  EXPECT_TRUE(AllConverted(game, 1, 1, 1));
  EXPECT_TRUE(Restored(session));
}

// ---------------------------------------------------------------------------
// The key pause

struct PauseKey {
  const char* name;
  std::string bytes;
};

class Convert17KeyPause : public testing::TestWithParam<PauseKey> {};

TEST_P(Convert17KeyPause, ReturnsOnAnySingleKeyWithoutEcho) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 1, 1, 1, 304);
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send(GetParam().bytes));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "the key did not end the pause:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(SeenAfter(session, kKeyPause), "\n");
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Convert17KeyPause,
    testing::Values(PauseKey{"LowerCaseLetter", "n"}, PauseKey{"UpperCaseLetter", "Y"},
                    PauseKey{"Space", " "}, PauseKey{"EnterAsCarriageReturn", "\r"},
                    PauseKey{"EnterAsLineFeed", "\n"}, PauseKey{"Digit", "3"},
                    PauseKey{"ArrowDown", "\x1b[B"}, PauseKey{"FunctionKeyF2", "\x1bOQ"},
                    PauseKey{"FunctionKeyF10", "\x1b[21~"}, PauseKey{"Escape", "\x1b"}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Ctrl-C

struct BreakCase {
  const char* name;
  bool atKeyPause;  // else at the question
};

class Convert17TerminalBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(Convert17TerminalBreak, ShowsCaretCAndEndsWith255) {
  const bool atKeyPause = GetParam().atKeyPause;
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 305);
  const auto before = DataFiles(game);
  PtySession session(At(game));
  if (atKeyPause) {
    ASSERT_TRUE(AnswerYes(session)) << session.Output();
  } else {
    ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  }
  ASSERT_TRUE(session.Send("\x03"));  // the terminal makes it SIGINT
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 255);
  EXPECT_EQ(end->signal, 0);
  // The terminal echoes nothing in key mode: the "^C" is the program's.
  EXPECT_EQ(SeenAfter(session, atKeyPause ? kKeyPause : kQuestion), "^C\n");
  if (atKeyPause) {
    EXPECT_TRUE(AllConverted(game, 2, 2, 2));
  } else {
    EXPECT_TRUE(DataFiles(game) == before);
  }
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Places, Convert17TerminalBreak,
                         testing::Values(BreakCase{"AtTheQuestion", false},
                                         BreakCase{"AtTheKeyPause", true}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Colours and characters as the environment asks

struct ScreenCase {
  const char* name;
  Environment environment;
  bool colours;
  bool utf8;
};

class Convert17TerminalScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(Convert17TerminalScreen, FollowsTheColourAndLocaleSettings) {
  const ScreenCase& c = GetParam();
  if (c.utf8 && !HaveUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 1, 1, 1, 306);
  PtySession session(At(game, c.environment));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  const std::string& output = session.Output();
  if (c.colours) {
    // The banner is seen as lines in every locale.
    EXPECT_EQ(DecodedScreen(session), screens::CompleteScreen(BannerSeen()));
  } else {
    // Without colours not one escape sequence: no colour, no reset, no
    // screen clearing, and no line-drawing set either.
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(WithoutCarriageReturns(output),
              PlainText(screens::CompleteScreen(Banner(c.utf8))));
  }
  // Outside a UTF-8 locale the terminal draws the lines from its
  // line-drawing set; only without escape sequences does code page 437 go
  // out as itself.
  EXPECT_EQ(output.find(kBannerLineDrawing) != std::string::npos, c.colours && !c.utf8);
  EXPECT_EQ(output.find('\xC4') != std::string::npos, !c.colours && !c.utf8);
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Convert17TerminalScreen,
    testing::Values(
        ScreenCase{"TerminalInTheCLocale", {}, true, false},
        ScreenCase{"TerminalInTheCLocaleFromLang", {{"LC_ALL", ""}, {"LANG", "C"}}, true, false},
        ScreenCase{"DumbTerminal", {{"TERM", "dumb"}}, false, false},
        ScreenCase{"NoColor", {{"NO_COLOR", "1"}}, false, false},
        ScreenCase{"NoColorBeatsForcing", {{"NO_COLOR", "1"}, {"FORCE_COLOR", "1"}}, false, false},
        ScreenCase{"EmptyNoColorDoesNotCount", {{"NO_COLOR", ""}}, true, false},
        ScreenCase{"ForceColorOnADumbTerminal", {{"TERM", "dumb"}, {"FORCE_COLOR", "1"}}, true, false},
        ScreenCase{"CliColorForceOnADumbTerminal", {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true, false},
        ScreenCase{"Utf8LocaleFromLcAll", {{"LC_ALL", "C.UTF-8"}}, true, true},
        ScreenCase{"Utf8LocaleFromLang", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true, true},
        ScreenCase{"Utf8LocaleFromLcCtype", {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, true, true},
        ScreenCase{"Utf8LocaleOnADumbTerminal", {{"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}}, false, true}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The other closing messages and ends, with their colours

TEST(Convert17Terminal, MissingNpcFileShowsTheSkipLineAndTheWhiteWarning) {
  TempDir game;
  game.Write("DATA/USERS.DAT", gamegen::PlayerFileV16(2, 307));
  game.Write("DATA/KING.DAT", gamegen::KingFileV16(1, 308));
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send("x"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 1);
  EXPECT_EQ(DecodedScreen(session), screens::RunScreen(true, false, true, BannerSeen()));
  EXPECT_TRUE(Restored(session));
}

// A read-only users file: the light red alert continues the progress line,
// then the run-time error report in the terminal's own colours.
TEST(Convert17Terminal, RunTimeErrorAfterAnAlertResetsColoursAndTerminal) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 1, 1, 309);
  ASSERT_EQ(chmod(game.At("DATA/USERS.DAT").c_str(), 0444), 0);
  const Bytes users = game.Read("DATA/USERS.DAT");
  PtySession session(At(game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send("y"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 103);
  const std::string screen = DecodedScreen(session);
  const std::string progress =
      screens::Confirmed(BannerSeen())
          .Put(expected_screens::kGreen, "Converting DATA\\USERS.DAT to 0.17 format...")
          .Put(expected_screens::kLightRed, "File-Alert! Denied ACCESS : FILEX\n")
          .str();
  EXPECT_EQ(screen.substr(0, progress.size()), progress);
  EXPECT_TRUE(std::regex_match(screen.substr(std::min(progress.size(), screen.size())),
                               std::regex("\\{-\\}Runtime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
                                          // What failed, after the screen on the same terminal.
                                          "convert17: DATA\\\\USERS\\.DAT: open failed: access denied \\(File-Alert\\)\n"
                                          "convert17: DATA\\\\USERS\\.DAT: size failed: file not open \\(runtime error 103\\)\n")))
      << screen;
  EXPECT_EQ(SeenAfter(session, kKeyPause).rfind("(no ", 0), 0u) << "a key pause after the error";
  EXPECT_TRUE(game.Read("DATA/USERS.DAT") == users);
  EXPECT_TRUE(Restored(session));
}

// Ended from outside while it waits at the key pause, the program puts the
// terminal back and ends as the signal would.
class Convert17TerminalSignals : public testing::TestWithParam<int> {};

TEST_P(Convert17TerminalSignals, RestoreTheTerminalAndEndAsTheSignalWould) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 1, 1, 1, 310);
  PtySession session(At(game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(InKeyMode(session.TerminalMode()));
  session.Signal(GetParam());
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->signal, GetParam());
  EXPECT_TRUE(Restored(session));
  // The colour was reset on the way out: what the shell writes next is in
  // the terminal's own colours.
  EXPECT_TRUE(WithoutCarriageReturns(session.Output()).ends_with("\x1b[0m"))
      << session.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, Convert17TerminalSignals,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
