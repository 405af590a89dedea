// The command line of both programs, through the built programs on real
// files: --check reports what the upgrade would meet and changes nothing,
// --yes asks no one, -C runs in another game directory, --help and
// --version answer, and anything else is refused before a file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "converter_screen.h"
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

using testing_support::Programs;

// The game every program converts: a 0.15 mail file beside the player and
// king files that 0.15 and 0.16 share.
const testing_support::GameSize kGameSize = {30, {{"USERS", 5}, {"NPCS", 4}, {"KING", 3}}};
void WriteGame(const std::string& directory) {
  for (const ProgramUnderTest& program : Programs()) program.writeGame(directory, kGameSize, 3);
}

RunResult RunWith(const ProgramUnderTest& program, const std::string& directory,
                  std::vector<std::string> arguments, const std::string& keys = "") {
  return robustness::RunWith(program.path(), directory, std::move(arguments), keys);
}

TEST(CommandLine, AnythingUnknownIsRefusedBeforeAFileIsTouched) {
  for (const ProgramUnderTest& program : Programs()) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--dry-run"},
                                               {"-y", "-n"},
                                               {"DATA"},
                                               {"-C"},
                                               {"--user=quelmyr-no-such-account"},
                                               {"-u", "root:quelmyr-no-such-group"}}) {
      SCOPED_TRACE(program.name + " " + arguments[0]);
      testing_support::TempDir scratch;
      WriteGame(scratch.path());
      const std::string before = DescribeTree(scratch.path());
      const RunResult run = RunWith(program, scratch.path(), arguments, "y ");
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.output, "") << "nothing on the screen";
      EXPECT_NE(run.errors.find(program.name + ": "), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("Try '" + program.name + " --help' for more information."), std::string::npos)
          << run.errors;
      EXPECT_EQ(DescribeTree(scratch.path()), before);
    }
  }
}

// An account that is there but cannot be worked as is no mistake of the
// command line: the run touches nothing and ends with its own status. Root
// cannot work as nobody in a directory that only root can enter; another
// account cannot work as root at all.
TEST(CommandLine, AnAccountThatCannotBeWorkedAsTouchesNothing) {
  const bool root = geteuid() == 0;
  const std::string account = root ? "nobody" : "root";
  passwd entry{};
  passwd* found = nullptr;
  char names[4096];
  getpwnam_r(account.c_str(), &entry, names, sizeof names, &found);
  if (found == nullptr) GTEST_SKIP() << "there is no account " << account << " here";
  for (const ProgramUnderTest& program : Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    const std::string game = scratch.At("game");
    WriteGame(game);
    ASSERT_EQ(chmod(game.c_str(), 0700), 0);
    const std::string before = DescribeTree(game);
    const RunResult run = RunWith(program, game, {"--user=" + account}, "y ");
    EXPECT_EQ(run.exitCode, 77) << run.output << run.errors;
    EXPECT_EQ(run.output, "") << "nothing on the screen";
    EXPECT_NE(run.errors.find("No file was touched."), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("--help' for more information"), std::string::npos) << run.errors;
    EXPECT_EQ(DescribeTree(game), before);
  }
}

TEST(CommandLine, HelpAndVersionAnswerAndFailWhenTheyCannotBeWritten) {
  for (const ProgramUnderTest& program : Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    const RunResult help = RunWith(program, scratch.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--check", "-c", "--yes", "-y", "-C DIR", "--directory=DIR", "--help", "--version"}) {
      EXPECT_NE(help.output.find(option), std::string::npos) << option << " is not in:\n" << help.output;
    }
    const RunResult version = RunWith(program, scratch.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind(program.name + " ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find(program.releases), std::string::npos) << version.output;
    for (const char* option : {"--help", "--version"}) {
      RunOptions full;
      full.program = "/bin/sh";
      full.arguments = {"-c", "\"$0\" " + std::string(option) + " >/dev/full", program.path()};
      full.directory = scratch.path();
      full.closeInput = true;
      EXPECT_NE(testing_support::RunProgram(full).exitCode, 0) << option << " into a full disk";
    }
  }
}

// --yes with no input at all: the question is answered as a Y would, the
// run converts, and nothing waits at the end.
TEST(CommandLine, YesAsksNoOneAndDirectoryRunsElsewhere) {
  for (const ProgramUnderTest& program : Programs()) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--yes", "-C", "game"}, {"-y", "--directory=game"}}) {
      SCOPED_TRACE(program.name + " " + arguments[0] + " " + arguments[1]);
      testing_support::TempDir scratch;
      const std::string game = scratch.At("game");
      WriteGame(game);
      const GameFiles old = ReadGameFiles(game);
      const RunResult run = RunWith(program, scratch.path(), arguments);
      EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
      EXPECT_NE(run.output.find(testing_support::kQuestion + " Yes\n"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find(testing_support::kKeyPause), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("DONE!"), std::string::npos) << run.output;
      EXPECT_EQ(DifferencesFrom(game, program.ConvertedFrom(old)), "");
    }
  }
}

// --check on a game the upgrade would carry whole: status 0, one line per
// file, nothing asked and nothing changed; the real run then goes through.
TEST(Check, OfAGoodGameChangesNothingAndAgreesWithTheRun) {
  for (const ProgramUnderTest& program : Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    WriteGame(scratch.path());
    const std::string before = DescribeTree(scratch.path());
    const RunResult check = RunWith(program, scratch.path(), {"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "the check changed the game";
    EXPECT_EQ(check.output.find("Go ahead"), std::string::npos) << "no question";
    EXPECT_EQ(check.output.find(testing_support::kKeyPause), std::string::npos) << "no key pause";
    std::string files;
    for (const testing_support::ConvertedFile& file : program.files) {
      files += file.DosPath() + ": found, " + std::to_string(kGameSize.Of(file.name)) + " records of the " +
               program.oldLayout + " layout.\n";
    }
    EXPECT_EQ(check.output.rfind(files, 0), 0u) << check.output;
    EXPECT_TRUE(check.output.ends_with("The upgrade would go through and carry every byte.\n"))
        << check.output;
    EXPECT_EQ(RunWith(program, scratch.path(), {"--yes"}).exitCode, 0);
    const RunResult again = RunWith(program, scratch.path(), {"-c"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    const testing_support::ConvertedFile& last = program.files.back();
    EXPECT_NE(
        again.output.find(last.DosPath() + ": found, already in the " + program.newRelease + " layout (" +
                          std::to_string(kGameSize.Of(last.name)) + " records); it will be left as it is.\n"),
        std::string::npos)
        << again.output;
  }
}

// Everything the upgrade would meet, each on its own line, and status 1.
TEST(Check, ReportsEveryFindingAndChangesNothing) {
  struct Finding {
    const char* name;
    const ProgramUnderTest& program;
    void (*spoil)(const std::string& game);
    std::vector<std::string> lines;
  };
  const Finding findings[] = {
      {"ValuesOutOfRange",
       testing_support::Convert17(),
       [](const std::string& game) {
         Bytes npcs = ReadFile(game + "/DATA/NPCS.DAT");
         npcs[63] = 12;                                 // record 1, byte2: 0..9
         npcs[2 * reference::kPlayerV16 + 290] = 15;    // record 3, byteList1: 0..14
         npcs[2 * reference::kPlayerV16 + 729] = 0xFF;  // record 3, byte13: 0..10
         WriteFile(game + "/DATA/NPCS.DAT", npcs);
       },
       {"DATA\\NPCS.DAT: record 1: field byte2, the byte at offset 63, holds 12, which 0.17 does not allow "
        "(0 "
        "to 9).\n",
        "DATA\\NPCS.DAT: record 3: field byteList1[4], the byte at offset 290, holds 15, which 0.17 does not "
        "allow (0 to 14).\n"
        "DATA\\NPCS.DAT: record 3: field byte13, the byte at offset 729, holds -1, which 0.17 does not allow "
        "(0 "
        "to 10).\n",
        "3 findings above."}},
      {"BytesThatMakeNoWholeRecord",
       testing_support::Convert16(),
       [](const std::string& game) {
         Bytes mail = ReadFile(game + "/DATA/MAIL.DAT");
         mail.resize(mail.size() + 35, 0x20);
         WriteFile(game + "/DATA/MAIL.DAT", mail);
       },
       {"DATA\\MAIL.DAT: found, 30 records of the 0.14/0.15 layout, and bytes behind them.\n",
        "DATA\\MAIL.DAT: the last 35 bytes make no whole record of " + std::to_string(reference::kMailV15) +
            " bytes; the conversion would leave them out.\n"}},
      {"MissingDecidingFile",
       testing_support::Convert17(),
       [](const std::string& game) { fs::remove(game + "/DATA/NPCS.DAT"); },
       {"DATA\\NPCS.DAT: missing; the upgrade would end with the warning.\n"}},
      {"ReadOnlyFile",
       testing_support::Convert17(),
       [](const std::string& game) { chmod((game + "/DATA/USERS.DAT").c_str(), 0444); },
       {"DATA\\USERS.DAT: read-only; it cannot be converted.\n"}},
      {"KingFileBeyondTheLimit",
       testing_support::Convert17(),
       [](const std::string& game) { fs::resize_file(game + "/DATA/KING.DAT", 40000 * reference::kKingV16); },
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

// The words with which the report's lines tell what stands in the way of
// an upgrade that carries every byte. A line of what is there, what the
// upgrade does with it, or what to make sure of has none of them.
bool ShowsAProblem(const std::string& line) {
  static const char* const kProblemWords[] = {
      "the upgrade would end with the warning",
      "the conversion would leave them out",
      "does not allow",
      "cannot be converted",
      "no file can be converted",
      "cannot be opened for writing",
      "cannot be replaced",
      "cannot make its temporary file",
      "does not let the upgrade remove it",
      "cannot be shown to hold",
      "stands where",
      "which one it holds",
      "open in another process",
      ": not enough.",
      "there is no DATA directory",
  };
  for (const char* words : kProblemWords) {
    if (line.find(words) != std::string::npos) return true;
  }
  return false;
}

// The figure of the report's closing line: 0 for an upgrade that would go
// through, -1 for a closing line of neither kind.
int FindingsFigure(const std::string& closing) {
  if (closing == "The upgrade would go through and carry every byte.") return 0;
  const std::string lead = "The upgrade would not go through as it is: ";
  if (closing.rfind(lead, 0) != 0) return -1;
  std::size_t digits = 0;
  const int figure = std::stoi(closing.substr(lead.size()), &digits);
  const std::string rest = closing.substr(lead.size() + digits);
  return rest == (figure == 1 ? " finding above." : " findings above.") ? figure : -1;
}

// In every report the closing line counts as many findings as the report
// shows lines of problems: the game directories of a table, each program.
TEST(Check, CountsAsManyFindingsAsItShowsProblems) {
  struct Game {
    const char* name;
    void (*spoil)(const std::string& game);
  };
  const Game games[] = {
      {"NoDataDirectory", [](const std::string& game) { fs::remove_all(game + "/DATA"); }},
      {"EmptyDataDirectory",
       [](const std::string& game) {
         fs::remove_all(game + "/DATA");
         fs::create_directory(game + "/DATA");
       }},
      {"WholeGame", [](const std::string&) {}},
      {"LeftoverTemporaryFiles",
       [](const std::string& game) {
         fs::create_directory(game + "/DATA/MAIL.TMP");
         fs::create_directory(game + "/DATA/USERS.TMP");
         fs::copy_file(game + "/DATA/NPCS.DAT", game + "/DATA/NPCS.TMP");
       }},
      {"ManyValuesOutOfRangeAndBytesBehind",
       [](const std::string& game) {
         Bytes npcs = gamegen::PlayerFileV16(60, 5);  // more values than the report names one by one
         for (std::size_t at = 0; at < npcs.size(); at += reference::kPlayerV16) npcs[at + 63] = 12;
         for (std::size_t at = 0; at < npcs.size(); at += reference::kPlayerV16) npcs[at + 290] = 15;
         WriteFile(game + "/DATA/NPCS.DAT", npcs);
         Bytes mail = ReadFile(game + "/DATA/MAIL.DAT");
         mail.resize(mail.size() + 35, 0x20);
         WriteFile(game + "/DATA/MAIL.DAT", mail);
       }},
      {"ReadOnlyAndBeyondTheLimit",
       [](const std::string& game) {
         chmod((game + "/DATA/USERS.DAT").c_str(), 0444);
         chmod((game + "/DATA/MAIL.DAT").c_str(), 0444);
         fs::resize_file(game + "/DATA/KING.DAT", 40000 * reference::kKingV16);
       }},
      {"MissingDecidingFiles",
       [](const std::string& game) {
         fs::remove(game + "/DATA/MAIL.DAT");
         fs::remove(game + "/DATA/NPCS.DAT");
       }},
  };
  for (const Game& g : games) {
    for (const ProgramUnderTest& program : Programs()) {
      SCOPED_TRACE(std::string(g.name) + ", " + program.name);
      testing_support::TempDir scratch;
      WriteGame(scratch.path());
      g.spoil(scratch.path());
      const RunResult check = RunWith(program, scratch.path(), {"--check"});
      std::vector<std::string> lines;
      std::istringstream report(check.output);
      for (std::string line; std::getline(report, line);) lines.push_back(line);
      ASSERT_FALSE(lines.empty());
      const int figure = FindingsFigure(lines.back());
      lines.pop_back();
      const auto problems = std::count_if(lines.begin(), lines.end(), ShowsAProblem);
      EXPECT_EQ(figure, problems) << check.output;
      EXPECT_EQ(check.exitCode, problems == 0 ? 0 : 1) << check.output;
    }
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
  RunResult check = RunWith(testing_support::Convert16(), game, {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("the temporary files need 574,400 bytes at the most: not enough.\n"),
            std::string::npos)
      << check.output;

  ASSERT_TRUE(disk.Remount("size=4m", true));
  check = RunWith(testing_support::Convert16(), game, {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("DATA: the directory cannot be written; no file can be converted.\n"),
            std::string::npos)
      << check.output;
}

}  // namespace
