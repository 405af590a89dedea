// convert17's own screens at a terminal: the closing warning and the
// File-Alert before a run-time error, in their colours. What both programs
// do alike at a terminal (the keys, the key pause, Ctrl-C, the colour and
// locale settings, the terminal put back on every way out) is tested over
// both in tests/robustness.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "converter_screen.h"
#include "expected_screens.h"
#include "gamegen.h"
#include "programs.h"
#include "pty_session.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::AnswerYes;
using testing_support::BannerSeen;
using testing_support::Bytes;
using testing_support::DecodedScreen;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::SeenAfter;
using testing_support::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

namespace screens = expected_screens::convert17;

// ---------------------------------------------------------------------------
// Running the program at a terminal

PtyOptions At(const TempDir& game, const Environment& environment = {}) {
  PtyOptions options;
  options.program = testing_support::Convert17().path();
  options.directory = game.path();
  options.environment = environment;
  return options;
}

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
          .Put(expected_screens::kGreen, expected_screens::convert17::Progress("DATA\\USERS.DAT"))
          .Put(expected_screens::kLightRed, expected_screens::convert17::alert::Access("FILEX"))
          .str();
  EXPECT_EQ(screen.substr(0, progress.size()), progress);
  EXPECT_TRUE(std::regex_match(
      screen.substr(std::min(progress.size(), screen.size())),
      std::regex("\\{-\\}Runtime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
                 // What failed, after the screen on the same terminal: what the
                 // look before the first change found, then the steps.
                 "convert17: DATA\\\\USERS\\.DAT is read-only\\. No file was touched\\. Make it writable "
                 "\\(chmod u\\+w DATA\\\\USERS\\.DAT\\), then run the program again\\.\n"
                 "convert17: DATA\\\\USERS\\.DAT: open failed: access denied \\(File-Alert\\)\n"
                 "convert17: DATA\\\\USERS\\.DAT: size failed: file not open \\(runtime error 103\\)\n"
                 "convert17: DATA/USERS\\.TMP, which this run made and could not finish, is removed\n")))
      << screen;
  EXPECT_EQ(SeenAfter(session, kKeyPause).rfind("(no ", 0), 0u) << "a key pause after the error";
  EXPECT_TRUE(game.Read("DATA/USERS.DAT") == users);
  EXPECT_TRUE(Restored(session));
}

}  // namespace
