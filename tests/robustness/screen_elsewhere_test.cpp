// The screen goes to a file ("convert16 > upgrade.log" typed at a terminal):
// the question and the key pause also reach the operator's terminal, through
// standard error, plain, each line ended once answered; the file holds
// today's screen byte for byte. Nothing of it with --yes, nor where the keys
// do not come from the terminal; a way out at the question leaves the
// terminal's lines whole.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "file_bytes.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "pty_session.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::DescribeTree;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PlainText;
using testing_support::ProgramUnderTest;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::TempDir;

// A game of `program`'s, and where its screen goes.
struct LoggedGame {
  TempDir game;
  TempDir logs;
  explicit LoggedGame(const ProgramUnderTest& program) { program.writeGame(game.path(), {3}, 5); }
  std::string LogPath() const { return logs.At("upgrade.log"); }
  std::string Log() const {
    const auto bytes = testing_support::ReadFile(LogPath());
    return std::string(bytes.begin(), bytes.end());
  }
  PtyOptions Options(const ProgramUnderTest& program, std::vector<std::string> arguments = {}) const {
    PtyOptions options;
    options.program = program.path();
    options.arguments = std::move(arguments);
    options.directory = game.path();
    options.outputFile = LogPath();
    return options;
  }
};

struct AnswerCase {
  std::string name;
  std::string key;
  std::string echo;  // as the answer shows
  bool converts;
  const ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

class ScreenInAFile : public testing::TestWithParam<AnswerCase> {};

TEST_P(ScreenInAFile, TheQuestionAndKeyPauseReachTheTerminal) {
  const AnswerCase& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  LoggedGame run(program);
  const std::string before = DescribeTree(run.game.path());
  PtySession session(run.Options(program));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  session.ReadUntilQuiet(100);
  EXPECT_EQ(session.Output(), kQuestion) << "the terminal shows the question alone";
  EXPECT_TRUE(testing_support::KeyModeOn(session.TerminalMode()));
  ASSERT_TRUE(session.Send(c.key));
  std::string seen = kQuestion + c.echo + "\r\n";
  if (c.converts) {
    ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
    session.ReadUntilQuiet(100);
    EXPECT_EQ(session.Output(), seen + kKeyPause);
    ASSERT_TRUE(session.Send("q"));
    seen += kKeyPause + "\r\n";
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(session.Output(), seen);
  EXPECT_EQ(run.Log(), PlainText(c.converts ? program.CompleteScreen() : program.DeclinedScreen()))
      << "the screen in the file is today's";
  if (!c.converts) {
    EXPECT_EQ(DescribeTree(run.game.path()), before);
  }
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Answers, ScreenInAFile,
                         testing::ValuesIn(testing_support::ForEachProgram<AnswerCase>({
                             {"Yes", "y", " Yes", true},
                             {"No", "N", " No", false},
                             {"Enter", "\r", " No", false},
                         })),
                         testing_support::CaseName());

// --yes waits for no one: the terminal shows nothing, and the file holds
// what a --yes run into a pipe shows.
TEST(ScreenInAFileWithYes, ShowsNothingOnTheTerminal) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    LoggedGame run(program);
    PtySession session(run.Options(program, {"--yes"}));
    const std::optional<PtyExit> end = session.WaitForExit();
    ASSERT_TRUE(end.has_value()) << session.Output();
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_EQ(session.Output(), "");
    TempDir piped;
    program.writeGame(piped.path(), {3}, 5);
    const testing_support::RunResult reference = testing_support::RunProgram(testing_support::OptionsFor(
        program.path(), piped, testing_support::PipedRun{"", {}, true, {"--yes"}}));
    EXPECT_EQ(run.Log(), reference.output);
  }
}

// Keys from a file, the terminal only for standard error: no question there;
// where the keys end before an answer, the line that says so.
TEST(ScreenAndKeysInFiles, NoPromptOnTheTerminal) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    for (const std::string keys : {"n", ""}) {
      SCOPED_TRACE(program.name + " keys \"" + keys + "\"");
      LoggedGame run(program);
      run.logs.Write("keys", keys);
      PtyOptions options = run.Options(program);
      options.inputFile = run.logs.At("keys");
      PtySession session(options);
      const std::optional<PtyExit> end = session.WaitForExit();
      ASSERT_TRUE(end.has_value()) << session.Output();
      EXPECT_EQ(end->exitCode, keys.empty() ? testing_support::kNoAnswerStatus : 0);
      EXPECT_EQ(session.Output(), keys.empty() ? testing_support::NoAnswerLine(program.name) + "\r\n" : "");
      EXPECT_EQ(run.Log(), PlainText(program.DeclinedScreen()));
    }
  }
}

// A way out while the question waits: the question's line on the terminal
// is ended first, so that the line that says what happened, and the shell's
// prompt, stand on lines of their own.
struct WayOut {
  std::string name;
  std::string keys;  // typed, or
  int signal;        // sent
  int exitCode;      // -1 when the signal ends it
  std::string lineEnd;
  std::string line;  // "" or the line on standard error, after the program's name
  const ProgramUnderTest* program = nullptr;
};

class ScreenInAFileWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(ScreenInAFileWayOut, EndsTheQuestionsLineFirst) {
  const WayOut& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  LoggedGame run(program);
  const std::string before = DescribeTree(run.game.path());
  PtySession session(run.Options(program));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  if (!c.keys.empty()) {
    ASSERT_TRUE(session.Send(c.keys));
  } else {
    session.Signal(c.signal);
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  if (c.exitCode >= 0) {
    EXPECT_EQ(end->exitCode, c.exitCode) << session.Output();
  } else {
    EXPECT_EQ(end->signal, c.signal);
  }
  EXPECT_EQ(session.Output(),
            kQuestion + c.lineEnd + "\r\n" + (c.line.empty() ? "" : program.name + ": " + c.line + "\r\n"));
  if (c.exitCode == 255) {
    EXPECT_TRUE(run.Log().ends_with(kQuestion + "^C\n")) << run.Log();
  }
  EXPECT_EQ(DescribeTree(run.game.path()), before);
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScreenInAFileWayOut,
    testing::ValuesIn(testing_support::ForEachProgram<WayOut>({
        {"CtrlC", "\x03", 0, 255, "^C", "ended by Ctrl-Break: no file was touched."},
        {"Sigterm", "", SIGTERM, -1, "",
         "stopped by " + testing_support::StopSignalText(SIGTERM) + ": no file was touched."},
        {"Sighup", "", SIGHUP, -1, "",
         "stopped by " + testing_support::StopSignalText(SIGHUP) + ": no file was touched."},
        {"Sigquit", "", SIGQUIT, -1, "", ""},
    })),
    testing_support::CaseName());

}  // namespace

namespace {

// Ctrl-C while a file is converted (the test-only build stops itself at the
// file's first read, and the key is typed then): the question's line ended
// at its answer, so the terminal shows the line that says what the run did,
// and nothing else; the file shows "^C" after the file's progress line.
TEST(ScreenInAFileBreak, DuringTheConversionShowsOnlyWhatTheRunDid) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    const testing_support::ConvertedFile& first = program.files.front();
    LoggedGame run(program);
    PtyOptions options = run.Options(program);
    options.program = program.faultyPath();
    options.environment = {{"QUELMYR_FAULTS", "read:" + first.Dat() + ":1@copy:stop"}};
    PtySession session(options);
    ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
    ASSERT_TRUE(session.Send("y"));
    ASSERT_TRUE(session.WaitForStop()) << session.Output();
    ASSERT_TRUE(session.Send("\x03"));
    session.Continue();
    const std::optional<PtyExit> end = session.WaitForExit();
    ASSERT_TRUE(end.has_value()) << session.Output();
    EXPECT_EQ(end->exitCode, 255);
    EXPECT_EQ(session.Output(),
              kQuestion + " Yes\r\n" + program.name + ": ended by Ctrl-Break: " +
                  testing_support::RunProgressText(program.DosPaths(0, 1), program.DosPaths(1)) + ".\r\n");
    EXPECT_TRUE(
        run.Log().ends_with("Converting " + first.DosPath() + " to " + program.newRelease + " format...^C\n"))
        << run.Log();
    EXPECT_TRUE(Restored(session));
  }
}

}  // namespace
