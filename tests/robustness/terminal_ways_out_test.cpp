// The terminal's mode and its own colours are put back on every way out of
// either program, read from the pseudo-terminal after the end: a run-time
// error, a termination signal at the question or at the key pause; and runs
// that wait for no key at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <termios.h>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "pty_session.h"
#include "run_program.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::DecodedScreen;
using testing_support::Describe;
using testing_support::DescribeTree;
using testing_support::PtyExit;
using testing_support::WithoutCarriageReturns;
using testing_support::PtySession;
using testing_support::KeyModeOn;
using testing_support::Restored;
using testing_support::TempDir;

using testing_support::kKeyPause;
using testing_support::kQuestion;

enum class Way {
  kReadOnlyFile,  // the first file the program converts is read-only
  kRangeError,    // a player record holds a value out of range
  kSignalAtQuestion,
  kSignalAtPause,
};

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
  const std::string readOnly = c.convert16 ? "DATA/MAIL.DAT" : "DATA/USERS.DAT";
  if (c.way == Way::kReadOnlyFile) {
    ASSERT_EQ(chmod(game.At(readOnly).c_str(), 0444), 0);
  }
  if (c.way == Way::kRangeError) {
    gamegen::Bytes users = gamegen::PlayerFileV16(2, 4);
    users[1306 + 63] = 10;  // byte2 of the second record out of 0..9
    game.Write("DATA/USERS.DAT", users);
  }
  testing_support::PtyOptions options;
  options.program = c.convert16 ? testing_support::Convert16().path() : testing_support::Convert17().path();
  options.directory = game.path();
  const std::string before = DescribeTree(game.path());
  const std::string readOnlyBefore = Describe(game.At(readOnly));
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  EXPECT_TRUE(KeyModeOn(session.TerminalMode())) << "single keys are not set at the question";

  const bool runTimeError = c.way == Way::kReadOnlyFile || c.way == Way::kRangeError;
  switch (c.way) {
    case Way::kSignalAtQuestion: session.Signal(c.signal); break;
    default:
      ASSERT_TRUE(session.Send("y"));
      if (runTimeError) break;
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
  if (runTimeError) {
    // The report in the terminal's own colours.
    char report[32];
    std::snprintf(report, sizeof report, "{-}Runtime error %03d at ", c.exitCode);
    EXPECT_NE(DecodedScreen(session).find(report), std::string::npos) << DecodedScreen(session);
  } else {
    // The colour was reset on the way out, last of all.
    EXPECT_TRUE(WithoutCarriageReturns(session.Output()).ends_with("\x1b[0m")) << session.Output();
  }
  if (c.way == Way::kSignalAtQuestion) {
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
  if (c.way == Way::kReadOnlyFile) {
    EXPECT_EQ(Describe(game.At(readOnly)), readOnlyBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWaysOut,
    testing::Values(WayOut{"Convert16ReadOnlyMailFileError005", true, Way::kReadOnlyFile, 0, 5},
                    WayOut{"Convert17ReadOnlyUsersFileError103", false, Way::kReadOnlyFile, 0, 103},
                    WayOut{"Convert17RangeError201", false, Way::kRangeError, 0, 201},
                    WayOut{"Convert16SigtermAtTheQuestion", true, Way::kSignalAtQuestion, SIGTERM, -1},
                    WayOut{"Convert16SighupAtTheQuestion", true, Way::kSignalAtQuestion, SIGHUP, -1},
                    WayOut{"Convert16SigquitAtTheQuestion", true, Way::kSignalAtQuestion, SIGQUIT, -1},
                    WayOut{"Convert17SigtermAtTheQuestion", false, Way::kSignalAtQuestion, SIGTERM, -1},
                    WayOut{"Convert17SighupAtTheQuestion", false, Way::kSignalAtQuestion, SIGHUP, -1},
                    WayOut{"Convert17SigquitAtTheQuestion", false, Way::kSignalAtQuestion, SIGQUIT, -1},
                    WayOut{"Convert16SigtermAtTheKeyPause", true, Way::kSignalAtPause, SIGTERM, -1},
                    WayOut{"Convert16SighupAtTheKeyPause", true, Way::kSignalAtPause, SIGHUP, -1},
                    WayOut{"Convert16SigquitAtTheKeyPause", true, Way::kSignalAtPause, SIGQUIT, -1},
                    WayOut{"Convert17SigtermAtTheKeyPause", false, Way::kSignalAtPause, SIGTERM, -1},
                    WayOut{"Convert17SighupAtTheKeyPause", false, Way::kSignalAtPause, SIGHUP, -1},
                    WayOut{"Convert17SigquitAtTheKeyPause", false, Way::kSignalAtPause, SIGQUIT, -1}),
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
      options.program = convert16 ? testing_support::Convert16().path() : testing_support::Convert17().path();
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
