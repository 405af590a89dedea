// The terminal's mode and its own colours are put back on the ways out that
// the programs' own terminal tests leave open, read from the
// pseudo-terminal after the end: the range error of a player record, a
// signal at convert17's question, SIGQUIT and a signal at convert16's key
// pause; and runs that wait for no key at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <termios.h>

#include "converter_screen.h"
#include "gamegen.h"
#include "named_case.h"
#include "pty_session.h"
#include "run_program.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::PtyExit;
using testing_support::PtySession;
using testing_support::KeyModeOn;
using testing_support::Restored;
using testing_support::TempDir;

using testing_support::kKeyPause;
using testing_support::kQuestion;

enum class Way { kRangeError, kSignalAtQuestion, kSignalAtPause };

struct WayOut {
  const char* name;
  bool convert16;
  Way way;
  int signal;    // for the signal ways
  int exitCode;  // -1 when the signal ends it
};

using testing_support::PrintTo;

class TerminalWaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWaysOut, RestoreTheTerminalMode) {
  const WayOut& c = GetParam();
  TempDir game;
  if (c.convert16) {
    gamegen::WriteGameV15(game.path(), 2, 4);
  } else {
    gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 4);
  }
  if (c.way == Way::kRangeError) {
    gamegen::Bytes users = gamegen::PlayerFileV16(2, 4);
    users[1306 + 63] = 10;  // byte2 of the second record out of 0..9
    game.Write("DATA/USERS.DAT", users);
  }
  testing_support::PtyOptions options;
  options.program = c.convert16 ? testing_support::Convert16Path() : testing_support::Convert17Path();
  options.directory = game.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  EXPECT_TRUE(KeyModeOn(session.TerminalMode())) << "single keys are not set at the question";

  switch (c.way) {
    case Way::kSignalAtQuestion: session.Signal(c.signal); break;
    default:
      ASSERT_TRUE(session.Send("y"));
      if (c.way == Way::kRangeError) break;
      ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
      EXPECT_TRUE(KeyModeOn(session.TerminalMode())) << "single keys are not set at the key pause";
      session.Signal(c.signal);
      break;
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  if (c.exitCode >= 0) {
    EXPECT_EQ(end->exitCode, c.exitCode) << session.Output();
  } else {
    EXPECT_EQ(end->signal, c.signal);
  }
  EXPECT_TRUE(Restored(session)) << "its mode, and its own colours for what the shell writes next";
  if (c.way == Way::kRangeError) {
    EXPECT_NE(session.Output().find("Runtime error " + std::to_string(c.exitCode) + " at "), std::string::npos)
        << session.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWaysOut,
    testing::Values(WayOut{"Convert17RangeError201", false, Way::kRangeError, 0, 201},
                    WayOut{"Convert17SigtermAtTheQuestion", false, Way::kSignalAtQuestion, SIGTERM, -1},
                    WayOut{"Convert16SigquitAtTheQuestion", true, Way::kSignalAtQuestion, SIGQUIT, -1},
                    WayOut{"Convert16SigtermAtTheKeyPause", true, Way::kSignalAtPause, SIGTERM, -1}),
    testing_support::CaseName());

}  // namespace

namespace {

// --yes and --check at a terminal wait for no key at all: the run ends by
// itself, the terminal as it was.
TEST(TerminalWithoutKeys, YesAndCheckEndByThemselves) {
  for (const bool convert16 : {true, false}) {
    for (const char* option : {"--yes", "--check"}) {
      SCOPED_TRACE(std::string(convert16 ? "convert16 " : "convert17 ") + option);
      TempDir game;
      if (convert16) {
        gamegen::WriteGameV15(game.path(), 2, 4);
      } else {
        gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 4);
      }
      testing_support::PtyOptions options;
      options.program = convert16 ? testing_support::Convert16Path() : testing_support::Convert17Path();
      options.arguments = {option};
      options.directory = game.path();
      PtySession session(options);
      const std::optional<PtyExit> end = session.WaitForExit();
      ASSERT_TRUE(end.has_value()) << "waits for a key:\n" << session.Output();
      EXPECT_EQ(end->exitCode, 0) << session.Output();
      EXPECT_EQ(session.Output().find(kKeyPause), std::string::npos) << session.Output();
      const bool yes = std::string(option) == "--yes";
      EXPECT_EQ(session.Output().find(std::string(kQuestion) + " Yes") != std::string::npos, yes)
          << session.Output();
      EXPECT_TRUE(Restored(session));
    }
  }
}

}  // namespace
