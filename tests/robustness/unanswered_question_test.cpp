// A question that no one answers: standard input ends before Y, N or Enter
// (a cron job or a script without --yes). The screen declines as at an
// Enter, one line on standard error says what happened and what to do, and
// the status (66) tells the script; an operator's N or Enter stays 0, and an
// end of input at the key pause after the conversion changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "disk_snapshot.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"

namespace {

using testing_support::DescribeTree;
using testing_support::PlainText;
using testing_support::TempDir;

using testing_support::kNoAnswerStatus;

// The line, as standard error ends it.
std::string NoAnswerErrors(const std::string& program) {
  return testing_support::NoAnswerLine(program) + "\n";
}

struct InputCase {
  std::string name;
  std::string keys;
  bool closeInput;  // standard input is /dev/null
  int exitCode;
  bool converts = false;
  const testing_support::ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

class UnansweredQuestion : public testing::TestWithParam<InputCase> {};

TEST_P(UnansweredQuestion, HasAStatusAndALineOfItsOwn) {
  const InputCase& c = GetParam();
  TempDir game;
  c.program->writeGame(game.path(), {3}, 11);
  const std::string before = DescribeTree(game.path());

  const testing_support::RunResult run = testing_support::RunProgram(testing_support::OptionsFor(
      c.program->path(), game, testing_support::PipedRun{c.keys, {}, c.closeInput, {}}));

  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  // The screen is today's, whoever answered.
  EXPECT_EQ(run.output, PlainText(c.converts ? c.program->CompleteScreen() : c.program->DeclinedScreen()));
  if (c.exitCode == kNoAnswerStatus) {
    EXPECT_EQ(run.errors, NoAnswerErrors(c.program->name));
  } else {
    EXPECT_EQ(run.errors.find("no answer"), std::string::npos) << run.errors;
  }
  if (!c.converts) {
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnansweredQuestion,
                         testing::ValuesIn(testing_support::ForEachProgram<InputCase>({
                             {"InputClosed", "", true, kNoAnswerStatus},
                             {"EmptyPipe", "", false, kNoAnswerStatus},
                             {"OtherKeysThenTheEnd", "x", false, kNoAnswerStatus},
                             {"OtherKeysAndEscapeThenTheEnd", "q1 \x1b", false, kNoAnswerStatus},
                             {"AnN", "n", false, 0},
                             {"AnEnter", "\n", false, 0},
                             {"AnEnterThenTheEnd", "\r", false, 0},
                             {"YesThenTheEndAtTheKeyPause", "y", false, 0, true},
                         })),
                         testing_support::CaseName());

}  // namespace
