// Two copies of the programs on one game directory, as two real processes:
// the second copy, whichever program it is and whenever it starts during
// the first one's run, touches nothing and ends with its own status; the
// first converts every file once. The lock ends with its process, even with
// SIGKILL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "disk_snapshot.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::DescribeTree;
using testing_support::PipedProcess;
using testing_support::PrintTo;
using testing_support::RunOptions;
using testing_support::RunResult;

constexpr int kBusyStatus = 75;
// The line of the second copy, which names the first as the lock's holder
// (under qemu-user, the emulator that runs it).
std::regex BusyLine(const std::string& holder) {
  return std::regex("Another conversion is running in this game directory: process [0-9]+ \\((" + holder +
                    "|qemu-[-a-z0-9_]+)\\) holds its lock\\. No file was touched\\.");
}

using testing_support::ProgramNamed;
using testing_support::Programs;

// A game that every program would convert: a 0.15 mail file beside the
// player and king files that 0.15 and 0.16 share.
void WriteGame(const std::string& directory, int mailRecords, int users) {
  for (const ProgramUnderTest& program : Programs()) {
    program.writeGame(directory, {mailRecords, {{"USERS", users}, {"NPCS", users / 2}, {"KING", 40}}}, 3);
  }
}

std::string PathOf(const std::string& program) { return ProgramNamed(program).path(); }

RunOptions Options(const std::string& program, const std::string& directory) {
  RunOptions options;
  options.program = PathOf(program);
  options.directory = directory;
  options.timeoutSeconds = 60;
  return options;
}

struct Pair {
  std::string name;
  std::string first;
  std::string second;
};

class TwoCopies : public testing::TestWithParam<Pair> {};

// The second copy comes while the first waits at its question: it says so
// in one line, changes nothing on disk, and the first one goes on.
TEST_P(TwoCopies, SecondCopyTouchesNothing) {
  const Pair& p = GetParam();
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  WriteGame(game, 30, 6);
  const GameFiles old = ReadGameFiles(game);

  PipedProcess first(Options(p.first, game));
  ASSERT_TRUE(first.WaitFor("Go ahead with Conversion", 20000));
  const std::string before = DescribeTree(scratch.path());

  RunOptions secondOptions = Options(p.second, game);
  secondOptions.input = "y ";
  const RunResult second = testing_support::RunProgram(secondOptions);
  EXPECT_EQ(second.exitCode, kBusyStatus) << second.output;
  EXPECT_TRUE(std::regex_search(second.errors, BusyLine(p.first))) << second.errors;
  EXPECT_EQ(second.output, "") << "nothing on the screen: the line is on standard error";
  EXPECT_EQ(DescribeTree(scratch.path()), before) << "the second copy touched the game";

  first.Type("y ");
  const RunResult run = first.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(DifferencesFrom(game, ProgramNamed(p.first).ConvertedFrom(old)), "");
}

// The second copy starts at moments spread over the first one's run, from
// its start to its end (the first holds the lock until it ends, so it waits
// at its key pause afterwards): every time it is refused, and the mail file
// is converted once.
TEST_P(TwoCopies, SecondCopyAtAnyMomentOfTheRunIsRefused) {
  const Pair& p = GetParam();
  for (const int delayMs : {0, 3, 10, 25, 60, 120}) {
    SCOPED_TRACE("second copy " + std::to_string(delayMs) + " ms after the answer");
    testing_support::TempDir scratch;
    const std::string game = scratch.At("game");
    WriteGame(game, 8000, 1500);  // long enough that the moments fall inside the conversion
    const GameFiles old = ReadGameFiles(game);

    PipedProcess first(Options(p.first, game));
    ASSERT_TRUE(first.WaitFor("Go ahead with Conversion", 20000));
    first.Type("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    RunOptions secondOptions = Options(p.second, game);
    secondOptions.input = "y ";
    const RunResult second = testing_support::RunProgram(secondOptions);
    EXPECT_EQ(second.exitCode, kBusyStatus) << second.output;

    ASSERT_TRUE(first.WaitFor("*Press a key*", 60000));
    first.Type(" ");
    const RunResult run = first.Finish();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(DifferencesFrom(game, ProgramNamed(p.first).ConvertedFrom(old)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoCopies, testing::ValuesIn([] {
                           // Every program twice over, and each during every other.
                           std::vector<Pair> pairs;
                           for (const ProgramUnderTest& first : Programs()) {
                             for (const ProgramUnderTest& second : Programs()) {
                               pairs.push_back({&first == &second ? first.title + "TwiceOver"
                                                                  : second.title + "During" + first.title,
                                                first.name, second.name});
                             }
                           }
                           return pairs;
                         }()),
                         testing_support::CaseName());

// Two copies started together, both answering yes at once: exactly one
// converts; the other is refused or, when it starts only after the first
// has ended, finds every file converted and leaves it as it is. No file is
// lost or converted twice.
TEST(TwoCopiesAtOnce, OneConvertsTheOtherIsRefused) {
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(program + " round " + std::to_string(round));
      testing_support::TempDir scratch;
      const std::string game = scratch.At("game");
      WriteGame(game, 2000, 300);
      const GameFiles old = ReadGameFiles(game);
      RunOptions options = Options(program, game);
      options.input = "y ";
      RunResult results[2];
      std::thread other([&] { results[1] = testing_support::RunProgram(options); });
      results[0] = testing_support::RunProgram(options);
      other.join();
      int converted = 0;
      int refusedOrLeft = 0;
      for (const RunResult& result : results) {
        const bool ran = result.exitCode == 0;
        const bool wrote = result.output.find("Converting ") != std::string::npos;
        const bool left = result.output.find("layout. Left as it is.") != std::string::npos;
        converted += ran && wrote && !left;
        refusedOrLeft += result.exitCode == kBusyStatus || (ran && left && !wrote);
      }
      EXPECT_EQ(converted, 1) << results[0].output << results[1].output;
      EXPECT_EQ(refusedOrLeft, 1) << results[0].output << results[1].output;
      EXPECT_EQ(DifferencesFrom(game, ProgramNamed(program).ConvertedFrom(old)), "");
    }
  }
}

// A copy killed with SIGKILL leaves no lock behind: the next run converts.
TEST(TwoCopiesAtOnce, LockEndsWithAKilledCopy) {
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    SCOPED_TRACE(program);
    testing_support::TempDir scratch;
    const std::string game = scratch.At("game");
    WriteGame(game, 30, 6);
    const GameFiles old = ReadGameFiles(game);
    const std::vector<std::string> entries = testing_support::AllEntries(game);
    {
      PipedProcess first(Options(program, game));
      ASSERT_TRUE(first.WaitFor("Go ahead with Conversion", 20000));
      first.Signal(SIGKILL);
      EXPECT_EQ(first.Finish().signal, SIGKILL);
    }
    EXPECT_EQ(testing_support::AllEntries(game), entries) << "nothing left behind to clean up";
    RunOptions again = Options(program, game);
    again.input = "y ";
    const RunResult run = testing_support::RunProgram(again);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(DifferencesFrom(game, ProgramNamed(program).ConvertedFrom(old)), "");
  }
}

}  // namespace
