// The command line of both programs, through the built programs on real
// files: --check reports what the upgrade would meet and changes nothing,
// --yes asks no one, -C runs in another game directory, --help and
// --version answer, and anything else is refused before a file is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "disk_snapshot.h"
#include "gamegen.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::DescribeTree;
using testing_support::RunOptions;
using testing_support::RunResult;

const std::vector<std::string> kPrograms = {"convert16", "convert17"};

std::string PathOf(const std::string& program) {
  return program == "convert16" ? testing_support::Convert16().path() : testing_support::Convert17().path();
}

// The game both programs convert: a 0.15 mail file beside the player and
// king files that 0.15 and 0.16 share.
void WriteGame(const std::string& directory) {
  gamegen::WriteGameV15(directory, 30, 3);
  gamegen::WritePlayerFilesV16(directory, 5, 4, 3, 4);
}

RunResult RunWith(const std::string& program, const std::string& directory,
              std::vector<std::string> arguments, const std::string& keys = "") {
  RunOptions options;
  options.program = PathOf(program);
  options.arguments = std::move(arguments);
  options.directory = directory;
  options.input = keys;
  options.closeInput = keys.empty();
  return testing_support::RunProgram(options);
}

TEST(CommandLine, AnythingUnknownIsRefusedBeforeAFileIsTouched) {
  for (const std::string& program : kPrograms) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--dry-run"}, {"-y", "-n"}, {"DATA"}, {"-C"}}) {
      SCOPED_TRACE(program + " " + arguments[0]);
      testing_support::TempDir scratch;
      WriteGame(scratch.path());
      const std::string before = DescribeTree(scratch.path());
      const RunResult run = RunWith(program, scratch.path(), arguments, "y ");
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.output, "") << "nothing on the screen";
      EXPECT_NE(run.errors.find(program + ": "), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("Try '" + program + " --help' for more information."), std::string::npos)
          << run.errors;
      EXPECT_EQ(DescribeTree(scratch.path()), before);
    }
  }
}

TEST(CommandLine, HelpAndVersionAnswerAndFailWhenTheyCannotBeWritten) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    testing_support::TempDir scratch;
    const RunResult help = RunWith(program, scratch.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--check", "-c", "--yes", "-y", "-C DIR", "--directory=DIR", "--help", "--version"}) {
      EXPECT_NE(help.output.find(option), std::string::npos) << option << " is not in:\n" << help.output;
    }
    const RunResult version = RunWith(program, scratch.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind(program + " ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find(program == "convert16" ? "0.14 or 0.15 to 0.16" : "0.16 to 0.17"),
              std::string::npos)
        << version.output;
    for (const char* option : {"--help", "--version"}) {
      RunOptions full;
      full.program = "/bin/sh";
      full.arguments = {"-c", "\"$0\" " + std::string(option) + " >/dev/full", PathOf(program)};
      full.directory = scratch.path();
      full.closeInput = true;
      EXPECT_NE(testing_support::RunProgram(full).exitCode, 0) << option << " into a full disk";
    }
  }
}

// --yes with no input at all: the question is answered as a Y would, the
// run converts, and nothing waits at the end.
TEST(CommandLine, YesAsksNoOneAndDirectoryRunsElsewhere) {
  for (const std::string& program : kPrograms) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--yes", "-C", "game"}, {"-y", "--directory=game"}}) {
      SCOPED_TRACE(program + " " + arguments[0] + " " + arguments[1]);
      testing_support::TempDir scratch;
      const std::string game = scratch.At("game");
      WriteGame(game);
      const GameFiles old = ReadGameFiles(game);
      const RunResult run = RunWith(program, scratch.path(), arguments);
      EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
      EXPECT_NE(run.output.find("Go ahead with Conversion ? (Y/[N]) Yes\n"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("*Press a key*"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("DONE!"), std::string::npos) << run.output;
      EXPECT_EQ(DifferencesFrom(game, ConvertedBy(program, old)), "");
    }
  }
}

// --check on a game the upgrade would carry whole: status 0, one line per
// file, nothing asked and nothing changed; the real run then goes through.
TEST(Check, OfAGoodGameChangesNothingAndAgreesWithTheRun) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    testing_support::TempDir scratch;
    WriteGame(scratch.path());
    const std::string before = DescribeTree(scratch.path());
    const RunResult check = RunWith(program, scratch.path(), {"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "the check changed the game";
    EXPECT_EQ(check.output.find("Go ahead"), std::string::npos) << "no question";
    EXPECT_EQ(check.output.find("*Press a key*"), std::string::npos) << "no key pause";
    const std::string files = program == "convert16"
                                  ? "DATA\\MAIL.DAT: found, 30 records of the 0.14/0.15 layout.\n"
                                  : "DATA\\USERS.DAT: found, 5 records of the 0.16 layout.\n"
                                    "DATA\\NPCS.DAT: found, 4 records of the 0.16 layout.\n"
                                    "DATA\\KING.DAT: found, 3 records of the 0.16 layout.\n";
    EXPECT_EQ(check.output.rfind(files, 0), 0u) << check.output;
    EXPECT_TRUE(check.output.ends_with("The upgrade would go through and carry every byte.\n"))
        << check.output;
    EXPECT_EQ(RunWith(program, scratch.path(), {"--yes"}).exitCode, 0);
    const RunResult again = RunWith(program, scratch.path(), {"-c"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find(program == "convert16" ? "DATA\\MAIL.DAT: found, already in the 0.16 layout (30 records); it will be left as it is.\n"
                                                      : "DATA\\KING.DAT: found, already in the 0.17 layout (3 records); it will be left as it is.\n"),
              std::string::npos)
        << again.output;
  }
}

// Everything the upgrade would meet, each on its own line, and status 1.
TEST(Check, ReportsEveryFindingAndChangesNothing) {
  struct Finding {
    const char* name;
    std::string program;
    void (*spoil)(const std::string& game);
    std::vector<std::string> lines;
  };
  const Finding findings[] = {
      {"ValuesOutOfRange", "convert17",
       [](const std::string& game) {
         Bytes npcs = ReadAll(game + "/DATA/NPCS.DAT");
         npcs[63] = 12;                                 // record 1, byte2: 0..9
         npcs[2 * gamegen::kPlayerV16Size + 290] = 15;  // record 3, byteList1: 0..14
         npcs[2 * gamegen::kPlayerV16Size + 729] = 0xFF;  // record 3, byte13: 0..10
         WriteAll(game + "/DATA/NPCS.DAT", npcs);
       },
       {"DATA\\NPCS.DAT: record 1: field byte2, the byte at offset 63, holds 12, which 0.17 does not allow (0 "
        "to 9).\n",
        "DATA\\NPCS.DAT: record 3: field byteList1[4], the byte at offset 290, holds 15, which 0.17 does not "
        "allow (0 to 14).\n"
        "DATA\\NPCS.DAT: record 3: field byte13, the byte at offset 729, holds -1, which 0.17 does not allow (0 "
        "to 10).\n",
        "3 findings above."}},
      {"BytesThatMakeNoWholeRecord", "convert16",
       [](const std::string& game) {
         Bytes mail = ReadAll(game + "/DATA/MAIL.DAT");
         mail.resize(mail.size() + 35, 0x20);
         WriteAll(game + "/DATA/MAIL.DAT", mail);
       },
       {"DATA\\MAIL.DAT: found, 30 records of the 0.14/0.15 layout, and bytes behind them.\n",
        "DATA\\MAIL.DAT: the last 35 bytes make no whole record of 1135 bytes; the conversion would leave them out.\n"}},
      {"MissingDecidingFile", "convert17",
       [](const std::string& game) { fs::remove(game + "/DATA/NPCS.DAT"); },
       {"DATA\\NPCS.DAT: missing; the upgrade would end with the warning.\n"}},
      {"ReadOnlyFile", "convert17",
       [](const std::string& game) { chmod((game + "/DATA/USERS.DAT").c_str(), 0444); },
       {"DATA\\USERS.DAT: read-only; it cannot be converted.\n"}},
      {"KingFileBeyondTheLimit", "convert17",
       [](const std::string& game) {
         fs::resize_file(game + "/DATA/KING.DAT", 40000 * gamegen::kKingV16Size);
       },
       {"DATA\\KING.DAT: holds 40,000 records, which 0.17 does not allow (at most 32,767).\n"}},
  };
  for (const Finding& f : findings) {
    SCOPED_TRACE(f.name);
    testing_support::TempDir scratch;
    WriteGame(scratch.path());
    f.spoil(scratch.path());
    const std::string before = DescribeTree(scratch.path());
    const RunResult check = RunWith(f.program, scratch.path(), {"--check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    for (const std::string& line : f.lines) {
      EXPECT_NE(check.output.find(line), std::string::npos) << line << "is not in:\n" << check.output;
    }
    EXPECT_NE(check.output.find("The upgrade would not go through as it is: "), std::string::npos);
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "the check changed the game";
  }
}

// A disk too small for the temporary files, and a file system mounted read
// only: made for real on a tmpfs.
TEST(Check, ReportsTooLittleSpaceAndADirectoryThatCannotBeWritten) {
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  ScopedTmpfs disk(game, "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
  gamegen::WriteGameV15(game, 400, 3);  // 454,000 bytes, whose conversion needs 574,400 more
  RunResult check = RunWith("convert16", game, {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("the temporary files need 574,400 bytes at the most: not enough.\n"),
            std::string::npos)
      << check.output;

  ASSERT_TRUE(disk.Remount("size=4m", true));
  check = RunWith("convert16", game, {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("DATA: the directory cannot be written; no file can be converted.\n"),
            std::string::npos)
      << check.output;
}

}  // namespace
