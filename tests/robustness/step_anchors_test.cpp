// Fault plans that name a step of the file sequence (tests/robustness/
// fault_plan.cpp): a count anchored to a step strikes the call of that step
// however many calls of its kind the run makes before it, where a count
// over the whole run strikes elsewhere; a step of one file is that file's
// only; a plan that names no step of the table is refused before anything
// is touched. Through the test-only builds on real files; the fault log
// tells which call was struck, as the run counts it and as its step does.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "disk_snapshot.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::PrintTo;
using testing_support::TempDir;

// A strike as the fault log gives it: the call as the whole run counts it
// ("lookup:MAIL.DAT:5") and as its step does
// ("lookup:MAIL.DAT:1@erase/DATA/MAIL.DAT").
struct Strike {
  std::string inRun;
  std::string inStep;
  // Its place among the calls of its kind in the whole run.
  int place() const { return std::stoi(inRun.substr(inRun.rfind(':') + 1)); }
};

std::vector<Strike> StrikesIn(const std::string& log) {
  std::vector<Strike> strikes;
  if (!Exists(log)) return strikes;
  const Bytes bytes = ReadFile(log);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string path, matched;
  Strike strike;
  while (lines >> path >> matched >> strike.inRun >> strike.inStep) strikes.push_back(strike);
  return strikes;
}

struct FaultyRun {
  testing_support::RunResult result;
  std::vector<Strike> strikes;
};

// The test-only build with `plan`, answered Yes, with `arguments`.
FaultyRun RunFaulty(const ProgramUnderTest& program, const std::string& game, const std::string& plan,
                    const std::vector<std::string>& arguments, const std::string& log) {
  FaultyRun run;
  run.result = RunWith(program.faultyPath(), game, arguments, "y",
                       {{"QUELMYR_FAULTS", plan}, {"QUELMYR_FAULT_LOG", log}});
  run.strikes = StrikesIn(log);
  return run;
}

// ---------------------------------------------------------------------------
// A run with --backup looks the files up more often before the first change
// (the room of the backup, the backup itself): an anchored plan strikes the
// same call of the erase with the backup as without it, and the same call
// named by its place in the run strikes before the erase.

struct AnchorCase {
  std::string name;
  const ProgramUnderTest* program;
  std::string file;    // the file whose call is struck: MAIL, USERS, NPCS, KING
  std::string plan;    // anchored to a step
  std::string action;  // of the plan
  int exitCode;
};

class StepAnchor : public testing::TestWithParam<AnchorCase> {};

TEST_P(StepAnchor, KeepsItsTargetWhenTheRunMakesMoreCallsBeforeTheStep) {
  const AnchorCase& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  TempDir scratch;
  const auto lay = [&](const std::string& name) {
    std::string game = scratch.At(name);
    program.writeGame(game, {3}, 11);
    return game;
  };
  const std::string plain = lay("plain"), backedUp = lay("backed-up"), byPlace = lay("by-place");
  const Bytes old = ReadFile(plain + "/DATA/" + c.file + ".DAT");
  // A new backup directory for each run.
  const auto backup = [&](const std::string& name) {
    return std::vector<std::string>{"--backup=" + scratch.At(name + ".backup")};
  };

  const FaultyRun without = RunFaulty(program, plain, c.plan, {}, scratch.At("plain.log"));
  const FaultyRun with =
      RunFaulty(program, backedUp, c.plan, backup("backed-up"), scratch.At("backed-up.log"));

  ASSERT_EQ(without.strikes.size(), 1u) << without.result.errors;
  ASSERT_EQ(with.strikes.size(), 1u) << with.result.errors;
  // The same call of the step, and the same end of the run.
  EXPECT_EQ(with.strikes[0].inStep, without.strikes[0].inStep);
  EXPECT_EQ(with.result.exitCode, c.exitCode) << with.result.output << with.result.errors;
  EXPECT_EQ(without.result.exitCode, c.exitCode) << without.result.output << without.result.errors;
  EXPECT_EQ(with.result.errors, without.result.errors);
  for (const std::string& game : {plain, backedUp}) {
    EXPECT_TRUE(ReadFile(game + "/DATA/" + c.file + ".DAT") == old) << game << ": the old file changed";
    EXPECT_FALSE(Exists(game + "/DATA/" + c.file + ".TMP")) << game;
  }
  // More calls of the kind came before the step with the backup.
  EXPECT_GT(with.strikes[0].place(), without.strikes[0].place())
      << with.strikes[0].inRun << ", without the backup " << without.strikes[0].inRun;

  // The call by its place in the run without the backup: with the backup
  // that place is taken by a call before the step.
  const std::string placed = without.strikes[0].inRun + ":" + c.action;
  const FaultyRun moved = RunFaulty(program, byPlace, placed, backup("by-place"), scratch.At("by-place.log"));
  ASSERT_EQ(moved.strikes.size(), 1u) << placed << "\n" << moved.result.errors;
  EXPECT_NE(moved.strikes[0].inStep, without.strikes[0].inStep) << placed;
}

INSTANTIATE_TEST_SUITE_P(Plans, StepAnchor,
                         testing::Values(AnchorCase{"MailErase", &testing_support::Convert16(), "MAIL",
                                                    "lookup:MAIL.DAT:1@erase:EACCES", "EACCES", 5},
                                         AnchorCase{"NpcsErase", &testing_support::Convert17(), "NPCS",
                                                    "lookup:NPCS.DAT:2@erase:EIO", "EIO", 1}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// "@step/FILE" counts only in that step of that file: convert17 syncs DATA
// as each file's temporary file is closed.

struct OneFileCase {
  std::string name;
  std::string plan;
  std::string struck;  // the strike as its step counts it
};

class StepOfOneFile : public testing::TestWithParam<OneFileCase> {};

TEST_P(StepOfOneFile, StrikesInThatFilesStepOnly) {
  const OneFileCase& c = GetParam();
  const ProgramUnderTest& program = testing_support::Convert17();
  TempDir scratch;
  const std::string game = scratch.At("game");
  program.writeGame(game, {3}, 12);

  const FaultyRun run = RunFaulty(program, game, c.plan, {}, scratch.At("fault.log"));

  EXPECT_EQ(run.result.exitCode, 1) << run.result.output << run.result.errors;
  ASSERT_EQ(run.strikes.size(), 1u) << run.result.errors;
  EXPECT_EQ(run.strikes[0].inStep, c.struck);
}

INSTANTIATE_TEST_SUITE_P(Plans, StepOfOneFile,
                         testing::Values(OneFileCase{"AnyFile", "fsync:DATA:1@close-files:EIO",
                                                     "fsync:DATA:1@close-files/DATA/USERS.DAT"},
                                         OneFileCase{"KingFile", "fsync:DATA:1@close-files/KING.DAT:EIO",
                                                     "fsync:DATA:1@close-files/DATA/KING.DAT"},
                                         OneFileCase{"SecondOfEveryFile", "fsync:DATA:2@close-files:EIO",
                                                     "fsync:DATA:1@close-files/DATA/NPCS.DAT"}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// A plan the test-only build cannot read ends it at once with status 99 and
// one line that says why, before it touches anything.

struct RefusedCase {
  std::string name;
  std::string plan;
  std::string line;  // all of standard error
};

class RefusedPlan : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPlan, EndsTheRunBeforeItTouchesAnything) {
  const RefusedCase& c = GetParam();
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    TempDir scratch;
    const std::string game = scratch.At("game");
    program.writeGame(game, {3}, 13);
    const std::string before = testing_support::DescribeTree(game);

    const FaultyRun run = RunFaulty(program, game, c.plan, {}, scratch.At("fault.log"));

    EXPECT_EQ(run.result.exitCode, 99) << run.result.output;
    EXPECT_EQ(run.result.errors, c.line + "\n");
    EXPECT_EQ(run.result.output, "");
    EXPECT_EQ(testing_support::DescribeTree(game), before);
  }
}

const std::string kSteps =
    "start, look, in-use, room, backup, open-old, make-temporary, copy, close-files, erase, put-in-place, "
    "leftover, stale-files";

INSTANTIATE_TEST_SUITE_P(
    Plans, RefusedPlan,
    testing::Values(RefusedCase{"UnknownStep", "lookup:MAIL.DAT:1@erasure:EIO",
                                "QUELMYR_FAULTS: unknown step erasure behind @ (the steps: " + kSteps + ")"},
                    RefusedCase{"UnknownStepOfAFile", "lookup:MAIL.DAT:1@erasure/MAIL.DAT:EIO",
                                "QUELMYR_FAULTS: unknown step or call erasure behind @"},
                    RefusedCase{"CallWithoutItsFile", "read:MAIL.DAT:1@create:EIO",
                                "QUELMYR_FAULTS: expected a step, or call/file, behind @, got create"},
                    RefusedCase{"UnknownCall", "erase:MAIL.DAT:1@erase:EIO",
                                "QUELMYR_FAULTS: unknown call erase"}),
    testing_support::CaseName());

}  // namespace
