// --backup=DIR through the built programs on real files: every file the run
// changes or erases is kept in DIR as it was (names as the game spells them,
// owners, modes, times, bytes), copying DIR back gives the game back, a DIR
// that cannot hold the backup is refused or fails before the first change
// with every file as it was, and --check counts the backup's room.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <iostream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk_snapshot.h"
#include "game_account.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::DescribeTree;
using testing_support::PrintTo;
using testing_support::RunResult;
using testing_support::ScopedTmpfs;

constexpr uid_t kGame = 4823;

std::string Spelled(std::string path, bool lowerCase) {
  if (lowerCase) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return path;
}

// "45,712".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A game of the program's old release in `game`: every file the run
// changes, with a mode of its own and old times, its names lower case
// where `lowerCase` asks for it.
void WriteGame(const ProgramUnderTest& program, const std::string& game, bool lowerCase, int records = 3) {
  fs::create_directories(game);
  program.writeGame(game, testing_support::GameSize{records}, 7);
  if (lowerCase) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(game)) entries.push_back(entry.path());
    // The deepest first, so that each path is still there when it is renamed.
    for (auto path = entries.rbegin(); path != entries.rend(); ++path) {
      fs::rename(*path, path->parent_path() / Spelled(path->filename().string(), true));
    }
  }
  const std::string first = game + "/" + Spelled(program.files.front().Path(), lowerCase);
  ASSERT_EQ(chmod(first.c_str(), 0640), 0) << first;
  // Old times, down to the nanosecond, on every entry and the game itself.
  const struct timespec times[2] = {{978307200, 123456789}, {978307200, 987654321}};
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  ASSERT_EQ(utimensat(AT_FDCWD, game.c_str(), times, 0), 0);
}

// The line that says where the backup is.
std::string BackupLine(const std::string& directory) {
  return "The files as they were are kept in " + directory + ".\n";
}

std::string Canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

// ---------------------------------------------------------------------------
// The backup of a run that goes through, and the restore from it.

struct KeptCase {
  std::string name;
  bool lowerCase = false;
  bool directoryThere = false;  // an empty DIR the operator made
  bool gameAccount = false;     // run as root in a game that another account owns
  bool linked = false;          // the first file is a link to a file outside the game
  const ProgramUnderTest* program = nullptr;
};

class KeptFiles : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptFiles, AreTheGamesAsTheyWereAndGiveTheGameBack) {
  const KeptCase& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  if (c.gameAccount && !WhyNoSecondAccount().empty()) GTEST_SKIP() << WhyNoSecondAccount();
  PassableScratch scratch;
  const std::string game = scratch.At("game"), plain = scratch.At("plain"), backup = scratch.At("kept");
  WriteGame(program, game, c.lowerCase);
  WriteGame(program, plain, c.lowerCase);
  if (c.gameAccount) {
    GiveTo(game, kGame);
    GiveTo(plain, kGame);
  }
  if (c.directoryThere) fs::create_directory(backup);
  // The run replaces the link and leaves the file it leads to: the backup
  // keeps the link.
  const std::string outside = scratch.At("outside/game.dat"), plainOutside = scratch.At("outside/plain.dat");
  if (c.linked) {
    fs::create_directory(scratch.At("outside"));
    const std::string first = program.files.front().Path();
    fs::rename(game + "/" + first, outside);
    fs::create_symlink(outside, game + "/" + first);
    fs::rename(plain + "/" + first, plainOutside);
    fs::create_symlink(plainOutside, plain + "/" + first);
  }
  const std::string outsideBefore = c.linked ? testing_support::Describe(outside) : "";
  // An extended attribute where the file system has them, which the copy keeps.
  const std::string marked = Spelled(program.files.front().Path(), c.lowerCase);
  const std::string mark = "kept with the file";
  // (A link is kept as a link: its file's attributes are the file's.)
  const bool hasMark = !c.linked && setxattr(scratch.At("game/" + marked).c_str(), "user.quelmyr",
                                             mark.data(), mark.size(), 0) == 0;
  if (!hasMark && !c.linked) std::cout << "[  SKIPPED ] extended attributes: the scratch disk has none\n";
  const std::string before = DescribeTree(game);

  // Root in a game of another account: the run itself works as that account.
  const RunResult run = RunWith(program.path(), scratch.path(), {"-y", "-C", "game", "--backup=kept"});
  const RunResult without = RunWith(program.path(), scratch.path(), {"-y", "-C", "plain"});
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  ASSERT_EQ(without.exitCode, 0) << without.errors;
  EXPECT_EQ(run.errors, without.errors);

  // The screen is the run's own, with the one line before the first file's.
  std::string expected = without.output;
  const std::size_t first = expected.find("Converting ");
  ASSERT_NE(first, std::string::npos) << expected;
  expected.insert(first, BackupLine(Canonical(backup)));
  EXPECT_EQ(run.output, expected);
  EXPECT_NE(DescribeTree(game), before) << "the run converted nothing";

  // Every file the run changed or erased, and nothing else, as it was.
  // A DIR the run made stands for the game directory itself: its mode,
  // times and the account that works in the game.
  const std::string kept = DescribeTree(backup);
  const auto withoutTop = [](const std::string& tree) { return tree.substr(tree.find('\n') + 1); };
  EXPECT_EQ(c.directoryThere ? withoutTop(kept) : kept, c.directoryThere ? withoutTop(before) : before);
  for (const std::string& stale : program.staleFiles) {
    EXPECT_TRUE(Exists(backup + "/" + Spelled(stale, c.lowerCase))) << stale << " is not in:\n" << kept;
  }
  if (hasMark) {
    std::string value(64, '\0');
    const ssize_t got = getxattr((backup + "/" + marked).c_str(), "user.quelmyr", value.data(), value.size());
    EXPECT_EQ(got < 0 ? std::string("(none)") : value.substr(0, static_cast<std::size_t>(got)), mark);
  }

  if (c.linked) {
    EXPECT_EQ(testing_support::Describe(outside), outsideBefore) << "the linked file changed";
  }

  // cp -a DIR/. GAME/ puts the game back; a DIR the run made carries the
  // game directory's own mode and times, so the game is whole again.
  const RunResult restore = RunWith("/bin/cp", scratch.path(), {"-a", "kept/.", "game/"});
  ASSERT_EQ(restore.exitCode, 0) << restore.errors;
  if (c.directoryThere) {
    EXPECT_EQ(withoutTop(DescribeTree(game)), withoutTop(before));
  } else {
    EXPECT_EQ(DescribeTree(game), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, KeptFiles,
                         testing::ValuesIn(testing_support::ForEachProgram(std::vector<KeptCase>{
                             {"UpperCaseGame"},
                             {"LowerCaseGame", true},
                             {"EmptyDirectoryThere", false, true},
                             {"GameOfAnotherAccount", false, false, true},
                             {"LinkedFile", false, false, false, true},
                         })),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// A DIR that cannot hold the backup: refused before anything is touched.

struct RefusedCase {
  std::string name;
  // Prepares the scratch directory (the game is in "game") and gives the
  // value of --backup, relative to the scratch directory.
  std::function<std::string(const std::string& scratch)> place;
  std::string line;         // what standard error says
  bool touchedLine = true;  // and that no file was touched
  int status = 2;
  std::string keys = "";  // a run that asks (no --yes)
  const ProgramUnderTest* program = nullptr;
};

class RefusedDirectories : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDirectories, TouchNothing) {
  const RefusedCase& c = GetParam();
  testing_support::TempDir scratch;
  WriteGame(*c.program, scratch.At("game"), false);
  const std::string value = c.place(scratch.path());
  const std::string before = DescribeTree(scratch.path()), game = DescribeTree(scratch.At("game"));
  std::vector<std::string> arguments{"-C", "game", "--backup=" + value};
  if (c.keys.empty()) arguments.insert(arguments.begin(), "-y");
  const RunResult run = RunWith(c.program->path(), scratch.path(), arguments, c.keys);
  EXPECT_EQ(run.exitCode, c.status) << run.errors;
  EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
  if (c.touchedLine) {
    EXPECT_NE(run.errors.find("No file was touched."), std::string::npos) << run.errors;
  }
  EXPECT_EQ(DescribeTree(scratch.At("game")), game);
  if (c.status == 2) {
    EXPECT_EQ(run.output, "") << "nothing on the screen";
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "something was touched";
  } else {
    // A DIR made and removed again leaves its parent's time changed.
    EXPECT_EQ(testing_support::WithoutDirectoryTimes(DescribeTree(scratch.path())),
              testing_support::WithoutDirectoryTimes(before))
        << "the DIR was left behind";
  }
}

std::string Made(const std::string& scratch, const std::string& directory) {
  fs::create_directories(scratch + "/" + directory);
  return directory;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusedDirectories,
    testing::ValuesIn(testing_support::ForEachProgram(std::vector<RefusedCase>{
        {"Empty", [](const std::string&) { return std::string(); }, "option '--backup' needs a directory",
         false},
        {"NotEmpty",
         [](const std::string& scratch) {
           testing_support::WriteFile(scratch + "/" + Made(scratch, "kept") + "/old", reference::Bytes{1});
           return std::string("kept");
         },
         "is not empty; name a new or empty directory"},
        {"AFile",
         [](const std::string& scratch) {
           testing_support::WriteFile(scratch + "/kept", reference::Bytes{1});
           return std::string("kept");
         },
         "is there and is not a directory"},
        {"TheGameDirectory", [](const std::string&) { return std::string("game/"); },
         "is the game directory"},
        {"InsideData", [](const std::string&) { return std::string("game/DATA/kept"); },
         "lies inside the game directory"},
        {"InsideThroughALink",
         [](const std::string& scratch) {
           fs::create_directory_symlink("game", scratch + "/way");
           return std::string("way/kept");
         },
         "lies inside the game directory"},
        {"ALinkToAnEmptyDirectory",
         [](const std::string& scratch) {
           fs::create_directory_symlink(Made(scratch, "elsewhere"), scratch + "/kept");
           return std::string("kept");
         },
         "is a link; name the directory itself"},
        {"NoParent", [](const std::string&) { return std::string("none/kept"); }, "cannot be made: none: "},
        // The question declined: the DIR the run made is gone again.
        {"Declined", [](const std::string&) { return std::string("kept"); }, "", false, 0, "n"},
    })),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A backup that fails: the run ends before the first change.

struct FailedCase {
  std::string name;
  std::string tmpfs;  // the options of the small disk DIR is made on
  std::string line;
  int records = 3;
  const ProgramUnderTest* program = nullptr;
};

class FailedBackups : public testing::TestWithParam<FailedCase> {};

TEST_P(FailedBackups, EndTheRunBeforeTheFirstChange) {
  const FailedCase& c = GetParam();
  testing_support::TempDir scratch;
  ScopedTmpfs small(scratch.At("small"), c.tmpfs);
  if (!small.mounted()) GTEST_SKIP() << small.why();
  WriteGame(*c.program, scratch.At("game"), false, c.records);
  const std::string before = DescribeTree(scratch.At("game"));
  const RunResult run =
      RunWith(c.program->path(), scratch.path(), {"-y", "-C", "game", "--backup=small/kept"});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("the backup in " + Canonical(scratch.At("small")) + "/kept"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("No file was touched"), std::string::npos) << run.errors;
  EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
  EXPECT_EQ(DescribeTree(scratch.At("game")), before);
  // What the backup had copied is removed with the DIR it made.
  EXPECT_EQ(testing_support::AllEntries(scratch.At("small")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedBackups,
                         testing::ValuesIn(testing_support::ForEachProgram(std::vector<FailedCase>{
                             // The plan counts the room before the copy begins.
                             {"TooLittleRoom", "size=8k",
                              "bytes are free there. No file was touched; make room", 40},
                             // Room enough by the count, but no inode for the second file.
                             {"NoInodeForAFile", "size=1m,nr_inodes=4", "failed: ", 3},
                         })),
                         testing_support::CaseName());

TEST(Backup, ADirectoryTheGamesAccountCannotWriteFailsBeforeTheFirstChange) {
  if (!WhyNoSecondAccount().empty()) GTEST_SKIP() << WhyNoSecondAccount();
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    PassableScratch scratch;
    WriteGame(program, scratch.At("game"), false);
    GiveTo(scratch.At("game"), kGame);
    fs::create_directory(scratch.At("kept"));
    ASSERT_EQ(chmod(scratch.At("kept").c_str(), 0700), 0);
    const std::string before = DescribeTree(scratch.path());
    const RunResult run = RunWith(program.path(), scratch.path(), {"-y", "-C", "game", "--backup=kept"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot be written by the account that does the work. No file was touched."),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(DescribeTree(scratch.path()), before);
  }
}

// A look at a file that fails (an I/O error, not "nothing there") while the
// backup lists what it keeps: the file is kept all the same, never left out
// of a backup that the screen then names.
TEST(Backup, AFileWhoseLookFailsIsKeptAllTheSame) {
  testing_support::TempDir scratch;
  WriteGame(testing_support::Convert16(), scratch.At("game"), false);
  const reference::Bytes mail = ReadFile(scratch.At("game/DATA/MAIL.DAT"));
  const std::string log = scratch.At("fault.log");
  const RunResult run = RunWith(
      testing_support::Convert16().faultyPath(), scratch.path(), {"-y", "-C", "game", "--backup=kept"}, "",
      {{"QUELMYR_FAULTS", "lookup:MAIL.DAT:1@backup:EIO"}, {"QUELMYR_FAULT_LOG", log}});
  const reference::Bytes strikes = ReadFile(log);
  EXPECT_NE(std::string(strikes.begin(), strikes.end()).find(" lookup:MAIL.DAT:1@backup"), std::string::npos)
      << "no strike in the backup: " << std::string(strikes.begin(), strikes.end());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(BackupLine(Canonical(scratch.At("kept")))), std::string::npos) << run.output;
  ASSERT_TRUE(Exists(scratch.At("kept/DATA/MAIL.DAT"))) << "the file whose look failed is not in the backup";
  EXPECT_EQ(ReadFile(scratch.At("kept/DATA/MAIL.DAT")), mail);
}

// ---------------------------------------------------------------------------
// --check --backup=DIR: the backup's room, and a finding where it does not fit.

TEST(Backup, CheckCountsTheRoomAndMakesNothing) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    WriteGame(program, scratch.At("game"), false, 40);
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.At("game"))) {
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
    const std::string counted = Grouped(bytes) + " bytes";
    const std::string before = DescribeTree(scratch.path());

    // Beside the game: on its disk, counted with the temporary files.
    const RunResult beside = RunWith(program.path(), scratch.path(), {"-c", "-C", "game", "--backup=kept"});
    EXPECT_EQ(beside.exitCode, 0) << beside.output << beside.errors;
    EXPECT_NE(
        beside.output.find("The backup in " + Canonical(scratch.At("kept")) + " takes " + counted + ", and "),
        std::string::npos)
        << beside.output;
    EXPECT_NE(beside.output.find("at the most, after the backup's " + counted + ".\n"), std::string::npos)
        << beside.output;
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "the check made or changed something";

    ScopedTmpfs small(scratch.At("small"), "size=8k");
    if (!small.mounted()) {
      std::cout << "[  SKIPPED ] a backup on a small disk: " << small.why() << "\n";
      continue;
    }
    const RunResult full =
        RunWith(program.path(), scratch.path(), {"-c", "-C", "game", "--backup=small/kept"});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("The backup in " + Canonical(scratch.At("small")) + "/kept takes " + counted +
                               ", and "),
              std::string::npos)
        << full.output;
    EXPECT_NE(full.output.find(" free there: not enough.\n"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("1 finding above."), std::string::npos) << full.output;
    EXPECT_FALSE(Exists(scratch.At("small/kept")));
  }
}

}  // namespace
