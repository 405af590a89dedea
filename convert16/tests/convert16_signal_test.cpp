// Ctrl-Break and the other signals while convert16 waits on piped input.
#include <gtest/gtest.h>

#include <csignal>

#include "gamegen.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testing_support::PipedProcess;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

RunOptions InGame(const TempDir& game) {
  RunOptions options;
  options.program = testing_support::Convert16Path();
  options.directory = game.path();
  return options;
}

// Waiting for the question first makes the signal arrive while the program waits for its answer
// and not during start-up. The mail file must keep its exact bytes, not just its size.
TEST(Convert16Signals, BreakAtTheQuestionShowsCaretCAndEndsWith255) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 1);
  const auto mail = game.Read("DATA/MAIL.DAT");
  PipedProcess run(InGame(game));
  ASSERT_TRUE(run.WaitFor("(Y/[N])"));
  run.Signal(SIGINT);
  const RunResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(result.output.ends_with("Go ahead with Conversion ? (Y/[N])^C\n")) << result.output;
  EXPECT_EQ(game.Read("DATA/MAIL.DAT"), mail);
}

TEST(Convert16Signals, BreakAtTheKeyPauseComesAfterTheFinishedConversion) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 4, 1);
  PipedProcess run(InGame(game));
  ASSERT_TRUE(run.WaitFor("(Y/[N])"));
  run.Type("y");
  // The pause is shown only after the conversion, so the signal can no longer harm it: the file
  // already holds 4 x 1436 = 5744 bytes instead of the old 4 x 1135 = 4540.
  ASSERT_TRUE(run.WaitFor("*Press a key*"));
  run.Signal(SIGINT);
  const RunResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(result.output.ends_with("*Press a key*^C\n")) << result.output;
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 4u * 1436u);
}

// Unlike SIGINT, which gives exit status 255, these must show up as the signal that ended the
// process. The directory stays empty, since the question comes before any game file is needed.
TEST(Convert16Signals, TerminationSignalsEndTheProgramAsTheSignalWould) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir game;
    PipedProcess run(InGame(game));
    ASSERT_TRUE(run.WaitFor("(Y/[N])"));
    run.Signal(signalNumber);
    const RunResult result = run.Finish();
    EXPECT_EQ(result.signal, signalNumber);
  }
}

}  // namespace
