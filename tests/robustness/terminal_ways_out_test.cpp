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
#include <vector>
#include <sys/stat.h>
#include <termios.h>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "named_case.h"
#include "programs.h"
#include "pty_session.h"
#include "record_layouts.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::DecodedScreen;
using testing_support::Describe;
using testing_support::DescribeTree;
using testing_support::KeyModeOn;
using testing_support::PtyExit;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::TempDir;
using testing_support::WithoutCarriageReturns;

using testing_support::kKeyPause;
using testing_support::kQuestion;

enum class Way {
  kReadOnlyFile,  // the first file the program converts is read-only
  kRangeError,    // a player record holds a value out of range
  kSignalAtQuestion,
  kSignalAtPause,
};

struct WayOut {
  std::string name;
  Way way;
  int signal;    // for the signal ways
  int exitCode;  // -1 when the signal ends it
  const testing_support::ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

class TerminalWaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWaysOut, RestoreTheTerminalMode) {
  const WayOut& c = GetParam();
  TempDir game;
  c.program->writeGame(game.path(), {2}, 4);
  const std::string readOnly = c.program->files.front().Path();
  if (c.way == Way::kReadOnlyFile) {
    ASSERT_EQ(chmod(game.At(readOnly).c_str(), 0444), 0);
  }
  if (c.way == Way::kRangeError) {
    testing_support::Bytes users = testing_support::OldRecords("USERS", 2, 4);
    users[reference::kPlayerV16 + reference::kPlayerByte2] = 10;  // byte2 of the second record out of 0..9
    game.Write("DATA/USERS.DAT", users);
  }
  testing_support::PtyOptions options;
  options.program = c.program->path();
  options.directory = game.path();
  const std::string before = DescribeTree(game.path());
  const std::string readOnlyBefore = Describe(game.At(readOnly));
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  EXPECT_TRUE(KeyModeOn(session.TerminalMode())) << "single keys are not set at the question";

  const bool runTimeError = c.way == Way::kReadOnlyFile || c.way == Way::kRangeError;
  switch (c.way) {
    case Way::kSignalAtQuestion:
      session.Signal(c.signal);
      break;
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
    EXPECT_NE(DecodedScreen(session).find("{-}" + testing_support::ReportStart(c.exitCode)),
              std::string::npos)
        << DecodedScreen(session);
  } else {
    // The colour was reset on the way out; last of all, where the signal
    // asks the run to stop, the line that says what it did.
    std::string line;
    if (c.signal != SIGQUIT) {
      const std::vector<std::string> converted =
          c.way == Way::kSignalAtPause ? c.program->DosPaths() : std::vector<std::string>{};
      line = c.program->name + ": stopped by " + testing_support::StopSignalText(c.signal) + ": " +
             testing_support::RunProgressText(converted, {}) + ".\n";
    }
    // The screen's line ended first, so that the line stands on its own.
    EXPECT_TRUE(
        WithoutCarriageReturns(session.Output()).ends_with("\x1b[0m" + (line.empty() ? "" : "\n" + line)))
        << session.Output();
  }
  if (c.way == Way::kSignalAtQuestion) {
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
  if (c.way == Way::kReadOnlyFile) {
    EXPECT_EQ(Describe(game.At(readOnly)), readOnlyBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWaysOut, testing::ValuesIn([] {
      std::vector<WayOut> ways = {
          {"Convert16ReadOnlyMailFileError005", Way::kReadOnlyFile, 0, 5, &testing_support::Convert16()},
          {"Convert17ReadOnlyUsersFileError103", Way::kReadOnlyFile, 0, 103, &testing_support::Convert17()},
          {"Convert17RangeError201", Way::kRangeError, 0, 201, &testing_support::Convert17()},
      };
      for (const WayOut& way : testing_support::ForEachProgram<WayOut>({
               {"SigtermAtTheQuestion", Way::kSignalAtQuestion, SIGTERM, -1},
               {"SighupAtTheQuestion", Way::kSignalAtQuestion, SIGHUP, -1},
               {"SigquitAtTheQuestion", Way::kSignalAtQuestion, SIGQUIT, -1},
               {"SigtermAtTheKeyPause", Way::kSignalAtPause, SIGTERM, -1},
               {"SighupAtTheKeyPause", Way::kSignalAtPause, SIGHUP, -1},
               {"SigquitAtTheKeyPause", Way::kSignalAtPause, SIGQUIT, -1},
           })) {
        ways.push_back(way);
      }
      return ways;
    }()),
    testing_support::CaseName());

}  // namespace

namespace {

// --yes and --check at a terminal wait for no key at all: the run ends by
// itself, the terminal as it was.
TEST(TerminalWithoutKeys, YesAndCheckEndByThemselves) {
  for (const testing_support::ProgramUnderTest& program : testing_support::Programs()) {
    for (const char* option : {"--yes", "--check"}) {
      SCOPED_TRACE(program.name + " " + option);
      TempDir game;
      program.writeGame(game.path(), {2}, 4);
      testing_support::PtyOptions options;
      options.program = program.path();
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
