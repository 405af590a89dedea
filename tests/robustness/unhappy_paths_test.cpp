// The operator's unhappy paths, through the built programs on real files:
// the game still running (a file that another process holds open), a
// filesystem that cannot tell, temporary files that earlier runs left
// (another account's among them), a directory that is no game directory,
// the stale files of a game that another account owns, --help within 80
// columns, and the generator that will not write over a directory. Where
// a case needs a second account, it takes a spare uid and runs the program
// as that account (setpriv); it skips where the test does not run as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_snapshot.h"
#include "expected_screens.h"
#include "file_holder.h"
#include "game_account.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::DescribeTree;
using testing_support::PrintTo;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// The game's own account: a uid and gid that nothing else on the machine uses.
constexpr uid_t kGame = 4812;
constexpr int kFileInUse = 76;

using testing_support::ProgramNamed;
using testing_support::Programs;

std::string PathOf(const std::string& program) { return ProgramNamed(program).path(); }

// Every program's files: a 0.15 mail file beside the player and king files
// that 0.15 and 0.16 share.
void WriteGame(const std::string& directory) {
  for (const ProgramUnderTest& program : Programs()) {
    program.writeGame(directory, {30, {{"USERS", 5}, {"NPCS", 4}, {"KING", 3}}}, 3);
  }
}

// The program run as the game's account, with its own rights only.
RunResult RunAsTheGame(const std::string& program, const std::string& directory,
                       std::vector<std::string> arguments, const std::string& keys = "") {
  arguments.insert(arguments.begin(), PathOf(program));
  return RunAsAccount(kGame, arguments, directory, keys);
}

void GiveToTheGame(const std::string& directory) { GiveTo(directory, kGame); }

using Scratch = PassableScratch;

// A process of the test's own that holds a file open, as the game does.
using HeldOpen = FileHolder;

// ---------------------------------------------------------------------------
// A sticky DATA directory lets only a file's owner (or the directory's) take
// it away, so a file of another account could never be replaced there: the
// look before the first change finds it, and the operator's run ends there,
// every file as it was.

TEST(StickyDirectory, AFileOfAnotherAccountEndsTheRunBeforeTheFirstChange) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  Scratch scratch;
  const std::string game = scratch.At("game");
  gamegen::WritePlayerFilesV16(game, 3, 2, 2, 41);
  GiveTo(game, kGame);
  // DATA is everyone's, sticky, and the users file another account's that
  // the operator may write.
  ASSERT_EQ(chown((game + "/DATA").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((game + "/DATA").c_str(), 01777), 0);
  ASSERT_EQ(chown((game + "/DATA/USERS.DAT").c_str(), kGame + 1, kGame + 1), 0);
  ASSERT_EQ(chmod((game + "/DATA/USERS.DAT").c_str(), 0666), 0);
  const std::string before = DescribeTree(game);

  const RunResult check = RunAsTheGame("convert17", game, {"--check"});
  const RunResult run = RunAsTheGame("convert17", game, {"--yes"});

  EXPECT_EQ(check.exitCode, 1) << check.output << check.errors;
  EXPECT_NE(check.output.find("DATA\\USERS.DAT cannot be replaced by this account"), std::string::npos)
      << check.output;
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("DATA\\USERS.DAT cannot be replaced by this account"), std::string::npos)
      << run.errors;
  EXPECT_EQ(DescribeTree(game), before);
}

// ---------------------------------------------------------------------------
// The game still running

struct InUseCase {
  std::string name;
  std::string program;
  std::string held;  // below the game directory
  std::string dos;   // as the line names it
  int flags;
};

class GameStillRunning : public testing::TestWithParam<InUseCase> {};

// Refused with nothing changed, one line that names the file, the check's
// finding; once the file is closed the same run converts.
TEST_P(GameStillRunning, IsRefusedWithNothingChangedAndConvertsOnceClosed) {
  const InUseCase& c = GetParam();
  TempDir game;
  WriteGame(game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const std::string before = DescribeTree(game.path());
  HeldOpen holder(game.At(c.held), c.flags);
  ASSERT_TRUE(holder.held());

  const RunResult refused = RunWith(PathOf(c.program), game.path(), {}, "y ");
  EXPECT_EQ(refused.exitCode, kFileInUse) << refused.output << refused.errors;
  EXPECT_EQ(refused.errors, c.program + ": " + c.dos +
                                " is open in another process (is the game still running?). Stop the game "
                                "first, then run the program again. No file was touched.\n");
  // Nothing after the answer and its echo.
  EXPECT_TRUE(refused.output.ends_with(testing_support::PlainText(ProgramNamed(c.program).AnsweredScreen())))
      << refused.output;
  EXPECT_EQ(DescribeTree(game.path()), before);

  const RunResult check = RunWith(PathOf(c.program), game.path(), {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(
      check.output.find(c.dos + " is open in another process (is the game still running?); stop the game "
                                "before the upgrade.\n"),
      std::string::npos)
      << check.output;
  EXPECT_EQ(DescribeTree(game.path()), before);

  holder.LetGo();
  const RunResult run = RunWith(PathOf(c.program), game.path(), {}, "y ");
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(DifferencesFrom(game.path(), ProgramNamed(c.program).ConvertedFrom(old)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, GameStillRunning,
    testing::Values(InUseCase{"MailFileRead", "convert16", "DATA/MAIL.DAT", "DATA\\MAIL.DAT", O_RDONLY},
                    InUseCase{"OnlineListWritten", "convert16", "ONLINERS.DAT", "ONLINERS.DAT", O_RDWR},
                    InUseCase{"UsersFileWritten", "convert17", "DATA/USERS.DAT", "DATA\\USERS.DAT", O_RDWR},
                    InUseCase{"NpcFileRead", "convert17", "DATA/NPCS.DAT", "DATA\\NPCS.DAT", O_RDONLY},
                    InUseCase{"KingFileWritten", "convert17", "DATA/KING.DAT", "DATA\\KING.DAT", O_RDWR}),
    testing_support::CaseName());

// A file already in the new layout is not changed: another process may hold
// it open.
TEST(GameStillRunning, FileLeftAsItIsMayBeOpen) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 3, 2, 1, 9);
  ASSERT_EQ(RunWith(testing_support::Convert17().path(), game.path(), {"--yes"}).exitCode, 0);
  HeldOpen holder(game.At("DATA/USERS.DAT"), O_RDWR);
  ASSERT_TRUE(holder.held());
  const RunResult again = RunWith(testing_support::Convert17().path(), game.path(), {"--yes"});
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_NE(again.output.find(expected_screens::AlreadyLine("DATA\\USERS.DAT", "0.17")), std::string::npos)
      << again.output;
}

// Where the file system has no leases (injected: the machine's own have
// them), the run goes on as before and says once that it cannot tell; the
// check notes it without a finding.
TEST(GameStillRunning, WhereTheHostCannotTellTheRunGoesOnAndSaysSo) {
  TempDir game;
  WriteGame(game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const Environment noLeases = {{"QUELMYR_FAULTS", "lease::0:EINVAL"}};
  const RunResult run = RunWith(testing_support::Convert17().faultyPath(), game.path(), {}, "y ", noLeases);
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(
      run.errors,
      "convert17: warning: whether another process has DATA\\USERS.DAT open cannot be told here (Invalid "
      "argument); make sure that the game is stopped\n");
  EXPECT_EQ(DifferencesFrom(game.path(), testing_support::Convert17().ConvertedFrom(old)), "");

  TempDir other;
  WriteGame(other.path());
  const RunResult check =
      RunWith(testing_support::Convert16().faultyPath(), other.path(), {"--check"}, "", noLeases);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(
      check.output.find("DATA\\MAIL.DAT: whether another process has it open cannot be told here (Invalid "
                        "argument); make sure that the game is stopped.\n"),
      std::string::npos)
      << check.output;
}

// For real: root works as an account that does not own the files, which may
// not take a lease on them; the run goes on and says so.
TEST(GameStillRunning, FilesOfAnotherAccountCannotBeToldAndTheRunGoesOn) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  Scratch scratch;
  const std::string game = scratch.At("game");
  gamegen::WritePlayerFilesV16(game, 3, 2, 2, 10);
  const GameFiles old = ReadGameFiles(game);
  for (const std::string& directory : {game, game + "/DATA"}) chmod(directory.c_str(), 0777);
  for (const std::string file : {"USERS", "NPCS", "KING"})
    chmod((game + "/DATA/" + file + ".DAT").c_str(), 0666);

  const RunResult run = RunWith(testing_support::Convert17().path(), game,
                                {"--user=" + std::to_string(kGame) + ":" + std::to_string(kGame)}, "y ");
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(
      run.errors.find("convert17: warning: whether another process has DATA\\USERS.DAT open cannot be told "
                      "here (Permission denied); make sure that the game is stopped\n"),
      std::string::npos)
      << run.errors;
  EXPECT_EQ(DifferencesFrom(game, testing_support::Convert17().ConvertedFrom(old)), "");
}

// ---------------------------------------------------------------------------
// Temporary files that earlier runs left

struct LeftoverCase {
  std::string name;
  void (*leave)(const std::string& tmp);  // makes what stands at DATA/USERS.TMP
  bool usersMissing;
  int checkStatus;
  std::string line;  // the check's line of it
  // The run's end: a status of 0 with no alert, the leftover replaced; or
  // (beside a missing file, a leftover that cannot be the file) a status of
  // 0 with the leftover left; or the warning before the first change, where
  // the temporary file cannot be made; or (beside a missing file, whole
  // converted records that cannot be shown to be all of it) the warning and
  // the leftover named on standard error.
  enum class Run { kConverts, kLeftAsItIs, kCannotCreate, kLeftoverNamed } run;
};

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

// --check names each with its size and owner, and says what the run will do
// with it; the run then does that.
TEST_P(Leftovers, AreNamedByTheCheckWithWhatTheRunWillDo) {
  const LeftoverCase& c = GetParam();
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 3, 2, 2, 10);
  if (c.usersMissing) fs::remove(game.At("DATA/USERS.DAT"));
  c.leave(game.At("DATA/USERS.TMP"));
  passwd entry{};
  passwd* account = nullptr;
  char names[4096];
  getpwuid_r(geteuid(), &entry, names, sizeof names, &account);
  const std::string owner = "uid " + std::to_string(geteuid()) +
                            (account != nullptr ? std::string(" (") + account->pw_name + ")" : "");
  std::string line = c.line;
  if (const std::size_t at = line.find("OWNER"); at != std::string::npos) line.replace(at, 5, owner);

  const std::string before = DescribeTree(game.path());
  const RunResult check = RunWith(testing_support::Convert17().path(), game.path(), {"--check"});
  EXPECT_EQ(check.exitCode, c.checkStatus) << check.output;
  EXPECT_NE(check.output.find(line), std::string::npos) << line << "is not in:\n" << check.output;
  EXPECT_EQ(DescribeTree(game.path()), before);

  const RunResult run = RunWith(testing_support::Convert17().path(), game.path(), {"--yes"});
  EXPECT_EQ(run.exitCode, c.checkStatus) << "the check and the run disagree\n" << run.output << run.errors;
  switch (c.run) {
    case LeftoverCase::Run::kConverts:
    case LeftoverCase::Run::kLeftAsItIs:
      EXPECT_EQ(run.output.find("File-Alert"), std::string::npos) << run.output;
      break;
    case LeftoverCase::Run::kCannotCreate:
      // What stands in the way is found before the first change: the run
      // ends there with the warning, and no file is converted.
      EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
      EXPECT_NE(run.errors.find("No file was touched"), std::string::npos) << run.errors;
      EXPECT_EQ(DescribeTree(game.path()), before);
      break;
    case LeftoverCase::Run::kLeftoverNamed:
      EXPECT_NE(run.errors.find("DATA\\USERS.TMP, left by an earlier run, cannot be shown to hold "
                                "DATA\\USERS.DAT whole"),
                std::string::npos)
          << run.errors;
      break;
  }
  const bool replaced = c.run == LeftoverCase::Run::kConverts;
  EXPECT_EQ(Exists(game.At("DATA/USERS.TMP")), !replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Leftovers,
    testing::Values(
        LeftoverCase{
            "File", [](const std::string& tmp) { WriteFile(tmp, Bytes(5000, 0xEE)); }, false, 0,
            "DATA\\USERS.TMP: a file left by an earlier run, 5,000 bytes, owned by OWNER; the upgrade "
            "removes it and makes its own.\n",
            LeftoverCase::Run::kConverts},
        // Beside a missing file the leftover might be all there is of it:
        // left as it is, and the upgrade is not whole.
        LeftoverCase{
            "BesideAMissingFile", [](const std::string& tmp) { WriteFile(tmp, Bytes(1, 0xEE)); }, true, 0,
            "DATA\\USERS.TMP: a file left by an earlier run, 1 byte, owned by OWNER; the upgrade leaves "
            "it as it is.\n",
            LeftoverCase::Run::kLeftAsItIs},
        LeftoverCase{
            "ConvertedRecordsBesideAMissingFile",
            [](const std::string& tmp) {
              WriteFile(tmp,
                        testing_support::ConversionOf("USERS", testing_support::OldRecords("USERS", 2, 5)));
            },
            true, 1,
            "DATA\\USERS.TMP, left by an earlier run, cannot be shown to hold DATA\\USERS.DAT whole, "
            "which is missing: it is left as it is; if it is the converted file, rename it to "
            "DATA\\USERS.DAT; else put your backup back.\n",
            LeftoverCase::Run::kLeftoverNamed},
        LeftoverCase{
            "ReadOnlyFile",
            [](const std::string& tmp) {
              WriteFile(tmp, Bytes(10, 0xEE));
              chmod(tmp.c_str(), 0444);
            },
            false, 1,
            "DATA\\USERS.TMP: a read-only file left by an earlier run, 10 bytes, owned by OWNER; the "
            "upgrade cannot make its temporary file there: remove it by hand.\n",
            LeftoverCase::Run::kCannotCreate},
        LeftoverCase{
            "Directory", [](const std::string& tmp) { fs::create_directory(tmp); }, false, 1,
            "DATA\\USERS.TMP: a directory left by an earlier run, owned by OWNER; the upgrade cannot "
            "make its temporary file there: remove it by hand.\n",
            LeftoverCase::Run::kCannotCreate},
        LeftoverCase{
            "Link", [](const std::string& tmp) { fs::create_symlink("/etc/passwd", tmp); }, false, 1,
            "DATA\\USERS.TMP: a link left by an earlier run, owned by OWNER; the upgrade cannot make its "
            "temporary file there: remove it by hand.\n",
            LeftoverCase::Run::kCannotCreate}),
    testing_support::CaseName());

// A run as root that failed long ago left root's temporary files in a game
// that the game's account owns: the check as that account names them, and
// a run as that account replaces them and converts.
TEST(Leftovers, OfRootAreReplacedByARunAsTheGameAccount) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    SCOPED_TRACE(program);
    Scratch scratch;
    const std::string game = scratch.At("game");
    WriteGame(game);
    const GameFiles old = ReadGameFiles(game);
    GiveToTheGame(game);
    const std::string tmp = each.files.front().name;
    WriteFile(game + "/DATA/" + tmp + ".TMP", Bytes(100, 0x5A));  // root's, mode 0644

    const RunResult check = RunAsTheGame(program, game, {"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    EXPECT_NE(check.output.find("DATA\\" + tmp +
                                ".TMP: a file left by an earlier run, 100 bytes, owned by uid 0 "
                                "(root); the upgrade removes it and makes its own.\n"),
              std::string::npos)
        << check.output;

    const RunResult run = RunAsTheGame(program, game, {}, "y ");
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(DifferencesFrom(game, ProgramNamed(program).ConvertedFrom(old)), "");
    struct stat info {};
    ASSERT_EQ(stat((game + "/DATA/" + tmp + ".DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kGame);
  }
}

// A leftover that fills the disk gives its room back before the conversion
// makes its own: the room check counts it, the check says so, and the run
// goes through.
TEST(Leftovers, RoomOfALeftoverCountsForTheUpgrade) {
  TempDir scratch;
  const std::string game = scratch.At("game");
  ScopedTmpfs disk(game, "size=2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
  gamegen::WriteGameV15(game, 400, 3);  // 454,000 bytes, whose conversion needs 574,400 more
  const GameFiles old = ReadGameFiles(game);
  WriteFile(game + "/DATA/MAIL.TMP", Bytes(1200000, 0xEE));

  const RunResult check = RunWith(testing_support::Convert16().path(), game, {"--check"});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find(" more once the leftover temporary files are removed; the temporary files need "
                              "574,400 bytes at the most.\n"),
            std::string::npos)
      << check.output;
  const RunResult run = RunWith(testing_support::Convert16().path(), game, {}, "y ");
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(DifferencesFrom(game, testing_support::Convert16().ConvertedFrom(old)), "");
}

// The temporary file of a file whose conversion failed is removed before the
// next file is converted, not only at the end of the run.
TEST(Leftovers, OfAFailedFileAreRemovedBeforeTheNextFile) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 3, 2, 2, 10);
  const RunResult run = RunWith(testing_support::Convert17().faultyPath(), game.path(), {}, "y ",
                                {{"QUELMYR_FAULTS", "write:USERS.TMP:1+:ENOSPC;write:KING.TMP:1+:ENOSPC"}});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::size_t usersRemoved =
      run.errors.find("convert17: DATA/USERS.TMP, which this run made and could not finish, is removed\n");
  const std::size_t kingFailed = run.errors.find("convert17: DATA\\KING.TMP: write of record 1 failed");
  ASSERT_NE(usersRemoved, std::string::npos) << run.errors;
  ASSERT_NE(kingFailed, std::string::npos) << run.errors;
  EXPECT_LT(usersRemoved, kingFailed) << run.errors;
  EXPECT_FALSE(game.Exists("DATA/USERS.TMP"));
  EXPECT_FALSE(game.Exists("DATA/KING.TMP"));
}

// ---------------------------------------------------------------------------
// No game directory here

std::string NoGameLine(const std::string& program, const std::string& directory) {
  return program + ": there is no DATA directory in " + fs::canonical(directory).string() +
         ": this does not look like a Quelmyr game directory. Run the program in the directory that holds "
         "DATA (or name that one with -C DIR).\n";
}

// The screen's closing warning tells to put the backup back; the run
// touched nothing, and standard error says so.
std::string NothingTouchedLine(const std::string& program) {
  return program +
         ": no file was touched, so the backup need not be replaced: run the program again "
         "where DATA is\n";
}

// The screen stays as it was; standard error says where to run the program,
// and in a run that the backup need not be replaced.
TEST(NoGameDirectory, SaysWhereToRunTheProgramAndKeepsTheScreen) {
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    SCOPED_TRACE(program);
    TempDir empty;
    const RunResult run = RunWith(PathOf(program), empty.path(), {}, "y ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, testing_support::PlainText(each.NothingFoundScreen()));
    EXPECT_EQ(run.errors, NoGameLine(program, empty.path()) + NothingTouchedLine(program));
    EXPECT_TRUE(fs::is_empty(empty.path())) << "the run left something behind";

    const RunResult check = RunWith(PathOf(program), empty.path(), {"--check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.output.find("DATA: there is no DATA directory here.\n"), std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("cannot be written"), std::string::npos) << check.output;
    EXPECT_EQ(check.errors, NoGameLine(program, empty.path()));
  }
  // A DATA directory, or convert16's online list beside where DATA would
  // be: a game directory whose files are missing, said as ever.
  TempDir data;
  fs::create_directory(data.At("DATA"));
  TempDir onlineList;
  onlineList.Write("ONLINERS.DAT", "x");
  for (const auto& [program, directory] : {std::pair<std::string, std::string>{"convert17", data.path()},
                                           {"convert16", data.path()},
                                           {"convert16", onlineList.path()}}) {
    EXPECT_EQ(RunWith(PathOf(program), directory, {}, "y ").errors, "") << program << " in " << directory;
  }
}

// A DATA that is there but that the account may not enter is no missing
// directory: the look names it, the run ends before the first change with
// the warning, and nothing says that this is no game directory.
TEST(NoGameDirectory, ADataThatCannotBeEnteredIsNamedNotMissing) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    SCOPED_TRACE(program);
    Scratch scratch;
    const std::string game = scratch.At("game");
    WriteGame(game);
    GiveToTheGame(game);
    ASSERT_EQ(chmod((game + "/DATA").c_str(), 0), 0);
    const std::string before = DescribeTree(game);

    const RunResult check = RunAsTheGame(program, game, {"--check"});
    const RunResult run = RunAsTheGame(program, game, {}, "y ");
    EXPECT_EQ(check.exitCode, 1) << check.output << check.errors;
    EXPECT_NE(check.output.find("DATA: the directory is there but cannot be opened (Permission denied); no "
                                "file can be converted.\n"),
              std::string::npos)
        << check.output;
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("DATA is there but cannot be opened (Permission denied): give the account"),
              std::string::npos)
        << run.errors;
    for (const std::string& said : {check.errors, run.errors}) {
      EXPECT_EQ(said.find("there is no DATA directory"), std::string::npos) << said;
      EXPECT_EQ(said.find("the backup need not be replaced"), std::string::npos) << said;
    }
    EXPECT_EQ(DescribeTree(game), before);
    chmod((game + "/DATA").c_str(), 0755);
  }
}

// ---------------------------------------------------------------------------
// The stale files of a game that the game's account owns

struct StaleCase {
  std::string name;
  mode_t fileMode;
  mode_t gameDirectoryMode;
  std::string checkLine;
  bool erased;
};

class StaleFiles : public testing::TestWithParam<StaleCase> {};

// The directory decides whether the online list may be erased, not its
// owner: the check's prediction, and what the run does.
TEST_P(StaleFiles, AreErasedAsTheDirectoryAllows) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  const StaleCase& c = GetParam();
  Scratch scratch;
  const std::string game = scratch.At("game");
  gamegen::WriteGameV15(game, 5, 3);
  GiveToTheGame(game);
  const std::string onliners = game + "/ONLINERS.DAT";
  ASSERT_EQ(lchown(onliners.c_str(), 0, 0), 0);  // root's, as a root run of the game leaves it
  ASSERT_EQ(chmod(onliners.c_str(), c.fileMode), 0);
  ASSERT_EQ(chmod(game.c_str(), c.gameDirectoryMode), 0);

  const RunResult check = RunAsTheGame("convert16", game, {"--check"});
  EXPECT_NE(check.output.find(c.checkLine), std::string::npos) << c.checkLine << "is not in:\n"
                                                               << check.output;
  const RunResult run = RunAsTheGame("convert16", game, {}, "y ");
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("Erasing : ONLINERS.DAT\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Unable to delete : ONLINERS.DAT !") == std::string::npos, c.erased)
      << run.output;
  EXPECT_EQ(Exists(onliners), !c.erased);
  chmod(game.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    OnlineList, StaleFiles,
    testing::Values(
        StaleCase{"RootsInAWritableDirectory", 0644, 0755,
                  "ONLINERS.DAT: found; it will be erased after the conversion.\n", true},
        StaleCase{"ReadOnly", 0444, 0755,
                  "ONLINERS.DAT: found, read-only; it will not be erased (erase it by hand).\n", false},
        StaleCase{"InADirectoryThatCannotBeWritten", 0666, 0555,
                  "ONLINERS.DAT: found; its directory does not let it be erased (erase it by hand).\n",
                  false}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Words

// The check's report is plain text in the terminal's own colours, also where
// colours are forced: no colour of its own, which a light background would
// make unreadable.
TEST(Check, WritesPlainTextInTheTerminalsOwnColours) {
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    TempDir game;
    WriteGame(game.path());
    const RunResult check = RunWith(PathOf(program), game.path(), {"--check"}, "", {{"FORCE_COLOR", "1"}});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find('\x1b'), std::string::npos) << program << ":\n" << check.output;
    EXPECT_TRUE(check.output.ends_with("The upgrade would go through and carry every byte.\n"))
        << check.output;
  }
}

TEST(Help, FitsEightyColumns) {
  for (const ProgramUnderTest& each : Programs()) {
    const std::string& program = each.name;
    TempDir scratch;
    const RunResult help = RunWith(PathOf(program), scratch.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << program << ": " << line;
    }
    EXPECT_NE(help.output.find("76 a file is open in another process"), std::string::npos) << help.output;
  }
}

// ---------------------------------------------------------------------------
// The generator

TEST(Generator, RefusesADirectoryThatIsNotEmptyUnlessToldToOverwrite) {
  TempDir scratch;
  const std::string gamegen = QUELMYR_GAMEGEN_PATH;
  const std::string game = scratch.At("game");
  ASSERT_EQ(RunWith(gamegen, scratch.path(), {game, "--mail", "2"}).exitCode, 0);
  const std::string before = DescribeTree(game);
  const RunResult refused = RunWith(gamegen, scratch.path(), {game, "--mail", "5"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.errors.find("is there and not empty: nothing written"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(DescribeTree(game), before);
  EXPECT_EQ(RunWith(gamegen, scratch.path(), {game, "--mail", "5", "--overwrite"}).exitCode, 0);
  EXPECT_EQ(fs::file_size(game + "/DATA/MAIL.DAT"), 5 * reference::kMailV15);
  fs::create_directory(scratch.At("empty"));
  EXPECT_EQ(RunWith(gamegen, scratch.path(), {scratch.At("empty")}).exitCode, 0);
}

// --help answers on standard output with status 0 and writes nothing; a
// command line it cannot use is refused on standard error with status 2.
TEST(Generator, AnswersHelpAndRefusesABadCommandLine) {
  const std::string gamegen = QUELMYR_GAMEGEN_PATH;
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"game", "--help"}, {"--mail", "2", "--help", "game"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir scratch;
    const RunResult help = RunWith(gamegen, scratch.path(), arguments);
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    EXPECT_EQ(help.output.rfind("usage: quelmyr-gamegen DIR ", 0), 0u) << help.output;
    for (const char* option : {"--mail N", "--users N", "--npcs N", "--kings N", "--seed S", "--overwrite"}) {
      EXPECT_NE(help.output.find("\n  " + std::string(option)), std::string::npos)
          << option << " is not in:\n"
          << help.output;
    }
    EXPECT_EQ(help.errors, "");
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "--help wrote a game";
  }
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"--bogus"}, {"game", "--mail", "-1"}, {"game", "other"}, {"-h"}}) {
    SCOPED_TRACE(arguments.empty() ? "nothing" : arguments.back());
    TempDir scratch;
    const RunResult refused = RunWith(gamegen, scratch.path(), arguments);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors.rfind("usage: quelmyr-gamegen DIR ", 0), 0u) << refused.errors;
    EXPECT_NE(refused.errors.find("Try 'quelmyr-gamegen --help' for more information.\n"), std::string::npos)
        << refused.errors;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "a refused command line wrote a game";
  }
  RunOptions full;
  full.program = "/bin/sh";
  full.arguments = {"-c", "\"$0\" --help >/dev/full", gamegen};
  full.closeInput = true;
  EXPECT_NE(testing_support::RunProgram(full).exitCode, 0) << "--help into a full disk";
}

}  // namespace
