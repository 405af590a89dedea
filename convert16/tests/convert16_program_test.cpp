// convert16 as the operator runs it: the built program in a game directory,
// keys from a pipe, results checked on disk and on screen.
#include <gtest/gtest.h>

#include "gamegen.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

RunResult RunConvert16(const TempDir& game, const std::string& keys) {
  RunOptions options;
  options.program = testing_support::Convert16Path();
  options.directory = game.path();
  options.input = keys;
  return RunProgram(options);
}

TEST(Convert16Program, ConvertsAGameDirectory) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 5, 7);
  const RunResult run = RunConvert16(game, "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), 5u * 1436u);
  EXPECT_NE(run.output.find("Converting DATA\\MAIL.DAT to 0.16 format... DONE"), std::string::npos)
      << run.output;
}

}  // namespace
