// The floor (quelmyr-floor) does each program's job as the program does it:
// a game of the program's old release, given to the floor and, as a twin,
// to the program, is left with the same files of the same sizes (the
// converted files under their old names, no temporary file, the stale
// files gone from the places the program erases them from), and each
// record of a converted file is the old record's bytes that fit, zeros
// after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "named_case.h"
#include "programs.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr int kRecords = 300;

struct FloorCase {
  const char* name;
  const char* program;
  // Done to both twins after the program's game writer, or nullptr.
  void (*arrange)(const TempDir& game);
};
using testing_support::PrintTo;

// Each file below a game with its size, directories with a "/".
std::map<std::string, std::uintmax_t> SizesBelow(const std::string& root) {
  std::map<std::string, std::uintmax_t> sizes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      sizes[name + "/"] = 0;
    } else {
      sizes[name] = entry.file_size();
    }
  }
  return sizes;
}

const FloorCase kCases[] = {
    {"Convert16", "convert16", nullptr},
    // The online list is erased from DATA where the game directory has none.
    {"Convert16OnlineListInData", "convert16",
     [](const TempDir& game) { fs::rename(game.At("ONLINERS.DAT"), game.At("DATA/ONLINERS.DAT")); }},
    // Only the first place's is erased.
    {"Convert16OnlineListInBothPlaces", "convert16",
     [](const TempDir& game) { fs::copy_file(game.At("ONLINERS.DAT"), game.At("DATA/ONLINERS.DAT")); }},
    // A name's own spelling goes before another that differs in case only.
    {"Convert16ScreenInTwoSpellings", "convert16",
     [](const TempDir& game) {
       game.Write("DATA/qmintro2.asc", std::string("the game's own spelling\r\n"));
     }},
    {"Convert17", "convert17", nullptr},
};

testing_support::RunResult RunFloor(const std::vector<std::string>& arguments) {
  testing_support::RunOptions options;
  options.program = QUELMYR_FLOOR_PATH;
  options.arguments = arguments;
  return testing_support::RunProgram(options);
}

class FloorJobs : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorJobs, LeaveWhatTheProgramLeaves) {
  const FloorCase& c = GetParam();
  const testing_support::ProgramUnderTest& program = testing_support::ProgramNamed(c.program);
  const TempDir byFloor, byProgram;
  for (const TempDir* game : {&byFloor, &byProgram}) {
    program.writeGame(game->path(), testing_support::GameSize{kRecords}, 5);
    if (c.arrange != nullptr) c.arrange(*game);
  }
  std::map<std::string, testing_support::Bytes> old;
  for (const testing_support::ConvertedFile& file : program.files)
    old[file.Path()] = byFloor.Read(file.Path());

  const testing_support::RunResult floor = RunFloor({program.name, byFloor.path()});
  EXPECT_EQ(floor.exitCode, 0);
  EXPECT_EQ(floor.output, "");
  EXPECT_EQ(floor.errors, "");
  testing_support::RunOptions programRun;
  programRun.program = program.path();
  programRun.directory = byProgram.path();
  programRun.input = "y\n\n";
  const testing_support::RunResult run = testing_support::RunProgram(programRun);
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  EXPECT_EQ(SizesBelow(byFloor.path()), SizesBelow(byProgram.path()));
  for (const std::string& stale : program.staleFiles) EXPECT_FALSE(byFloor.Exists(stale)) << stale;
  for (const testing_support::ConvertedFile& file : program.files) {
    SCOPED_TRACE(file.Path());
    EXPECT_FALSE(byFloor.Exists(file.Temporary()));
    const testing_support::Bytes converted = byFloor.Read(file.Path());
    ASSERT_EQ(converted.size(), kRecords * file.newRecord);
    const std::size_t kept = std::min(file.oldRecord, file.newRecord);
    for (std::size_t record = 0; record < kRecords; ++record) {
      const auto newRecord = converted.begin() + static_cast<std::ptrdiff_t>(record * file.newRecord);
      const auto oldRecord = old[file.Path()].begin() + static_cast<std::ptrdiff_t>(record * file.oldRecord);
      ASSERT_TRUE(std::equal(oldRecord, oldRecord + static_cast<std::ptrdiff_t>(kept), newRecord)) << record;
      ASSERT_TRUE(std::all_of(newRecord + static_cast<std::ptrdiff_t>(kept),
                              newRecord + static_cast<std::ptrdiff_t>(file.newRecord),
                              [](std::uint8_t byte) { return byte == 0; }))
          << record;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Floor, FloorJobs, testing::ValuesIn(kCases), testing_support::CaseName());

// A wrong command line is refused, touching nothing.
TEST(FloorCommandLine, NamesTheJobs) {
  const TempDir game;
  game.Write("DATA/MAIL.DAT", std::string(10, 'x'));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"convert18", game.path()}, {"convert16"}}) {
    const testing_support::RunResult floor = RunFloor(arguments);
    EXPECT_EQ(floor.exitCode, 2);
    EXPECT_EQ(floor.errors, "usage: quelmyr-floor JOB GAME_DIRECTORY\n  JOB: convert16 convert17\n");
  }
  EXPECT_EQ(game.List("DATA"), std::vector<std::string>{"MAIL.DAT"});
}

}  // namespace
