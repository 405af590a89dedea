// Root runs a program in a game directory that the game's own account
// controls, and that account is hostile: it plants links, keeps a temporary
// file open and mapped, exchanges DATA with a link at the moment a step
// starts (watching with inotify, as an attacker would). Tried for real with a
// second account (a spare uid that a child process of the test takes), against
// the built programs run as root: the account must gain nothing it did not
// have, and no file outside the game may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "game_account.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::AllEntries;
using testing_support::DescribeTree;
using testing_support::PrintTo;
using testing_support::TempDir;

// The game's own account: a uid and gid that nothing else on the machine uses.
constexpr uid_t kGame = 4811;
constexpr int kNoSafeAccount = 77;

// A program from the one list of them.
using Program = const testing_support::ProgramUnderTest*;

std::string NameOf(Program program) { return program->name; }

void WriteGame(Program program, const std::string& directory, int records = 20) {
  program->writeGame(directory, {records, {{"NPCS", 4}, {"KING", 3}}}, 31);
}

void GiveToTheGame(const std::string& directory) { GiveTo(directory, kGame); }

using Scratch = PassableScratch;

// The game account at work in a child process while the test goes on. `act`
// runs as that account: it calls ready() once it is set (the test waits for
// that before it starts the program), and awaitGo() waits until the test has
// seen the program end; its return is the child's exit status.
class GameAccount {
 public:
  using Act = std::function<int(const std::function<void()>& ready, const std::function<void()>& awaitGo)>;

  explicit GameAccount(const Act& act) {
    int ready[2], go[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      if (setgroups(0, nullptr) != 0 || setresgid(kGame, kGame, kGame) != 0 ||
          setresuid(kGame, kGame, kGame) != 0) {
        _exit(120);
      }
      const auto signalReady = [&] {
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
      };
      const auto awaitGo = [&] {
        char byte;
        (void)!read(go[0], &byte, 1);
      };
      _exit(act(signalReady, awaitGo));
    }
    close(ready[1]);
    close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
  }
  ~GameAccount() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
    if (go_ >= 0) close(go_);
  }
  GameAccount(const GameAccount&) = delete;
  GameAccount& operator=(const GameAccount&) = delete;

  bool Ready() {
    pollfd wait{ready_, POLLIN, 0};
    char byte;
    return poll(&wait, 1, 10000) == 1 && read(ready_, &byte, 1) == 1;
  }

  // Lets the child go on and gives its exit status (-1 when it did not exit).
  int Finish() {
    const char byte = 1;
    (void)!write(go_, &byte, 1);
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  int go_ = -1;
};

testing_support::RunResult RunAsRoot(Program program, const std::string& game,
                                     std::vector<std::string> arguments = {}) {
  testing_support::RunOptions options;
  options.program = program->path();
  options.arguments = std::move(arguments);
  options.directory = game;
  options.input = "y ";
  options.timeoutSeconds = 60;
  return testing_support::RunProgram(options);
}

// Every entry below `directory` that is a regular file owned by root, or
// that has a set-user-ID or set-group-ID bit: what a root run must never
// leave in a game that another account controls.
std::vector<std::string> RootFilesAndSetIdBits(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    if ((info.st_mode & (S_ISUID | S_ISGID)) != 0 || (S_ISREG(info.st_mode) && info.st_uid == 0)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// The bytes of a regular file; nothing for a link or anything else.
Bytes ReadRegular(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? ReadFile(path) : Bytes{};
}

bool Contains(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The file of each program that the game account aims at: the last it converts.
std::string Target(Program program) { return program->files.back().name; }

// A game of the account in `directory`, and the paths of the file it aims at.
struct AimedGame {
  std::string directory, dat, tmp;
};

AimedGame WriteAimedGame(Program program, const std::string& directory) {
  WriteGame(program, directory);
  GiveToTheGame(directory);
  const std::string file = directory + "/DATA/" + Target(program);
  return AimedGame{directory, file + ".DAT", file + ".TMP"};
}

// What the account does first in both link attacks: the old file becomes a
// link to `target`, and the temporary file is made and held open (the
// descriptor, or -1).
int LinkAndHoldTheTemporaryFile(const AimedGame& game, const std::string& target) {
  if (unlink(game.dat.c_str()) != 0 || symlink(target.c_str(), game.dat.c_str()) != 0) return -1;
  return open(game.tmp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

class RootInAHostileGame : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "running as root beside a second account needs root";
  }
};

// The account links the old file to a set-user-ID root program and keeps the
// temporary file open and mapped: if root filled that file and gave it the
// link target's owner and mode, the account would write its own program
// through the mapping and run it as root.
TEST_P(RootInAHostileGame, SetIdProgramThroughAMappedTemporaryFile) {
  const Program program = GetParam();
  Scratch scratch;
  const std::string tool = scratch.At("bin/tool");
  WriteFile(tool, Bytes(2 * reference::kPlayerV17, 0x90));
  ASSERT_EQ(chmod(tool.c_str(), 04755), 0);
  const AimedGame game = WriteAimedGame(program, scratch.At("game"));

  GameAccount account([&](const auto& ready, const auto& awaitGo) {
    const int fd = LinkAndHoldTheTemporaryFile(game, tool);
    if (fd < 0 || ftruncate(fd, 1 << 20) != 0) return 2;
    void* mapped = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return 2;
    ready();
    awaitGo();
    // What the account now holds under its mapping.
    struct stat held {
    }, atName{};
    fstat(fd, &held);
    const bool rootProgram = held.st_uid == 0 && (held.st_mode & S_ISUID) != 0;
    const bool inPlace = stat(game.dat.c_str(), &atName) == 0 && atName.st_ino == held.st_ino;
    return rootProgram ? (inPlace ? 11 : 10) : 0;
  });
  ASSERT_TRUE(account.Ready());

  const testing_support::RunResult run = RunAsRoot(program, game.directory);

  EXPECT_EQ(account.Finish(), 0) << "the game account holds a set-user-ID root file through its mapping\n"
                                 << run.output << run.errors;
  EXPECT_EQ(RootFilesAndSetIdBits(game.directory), std::vector<std::string>{}) << run.errors;
  struct stat info {};
  ASSERT_EQ(stat(tool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 04755u);
  EXPECT_TRUE(ReadFile(tool) == Bytes(2 * reference::kPlayerV17, 0x90)) << "the root program changed";
}

// The account links the old file to a file that only root may read (in a
// directory only root may pass, or itself root's alone) and keeps the
// temporary file open: the text must reach neither the game directory nor
// what the account holds.
TEST_P(RootInAHostileGame, RootOnlySecretThroughALink) {
  const Program program = GetParam();
  const std::string secret = "the root password is hunter2";
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
    SCOPED_TRACE(mode);
    Scratch scratch;
    const std::string vault = scratch.At("vault");
    Bytes text(4 * reference::kMailV16, ' ');
    std::copy(secret.begin(), secret.end(), text.begin());
    WriteFile(vault + "/secret", text);
    ASSERT_EQ(chmod((vault + "/secret").c_str(), mode), 0);
    ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
    const AimedGame game = WriteAimedGame(program, scratch.At("game"));

    GameAccount account([&](const auto& ready, const auto& awaitGo) {
      const int fd = LinkAndHoldTheTemporaryFile(game, vault + "/secret");
      if (fd < 0) return 2;
      ready();
      awaitGo();
      Bytes held(1 << 16);
      const ssize_t got = pread(fd, held.data(), held.size(), 0);
      held.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      return Contains(held, secret) ? 10 : 0;
    });
    ASSERT_TRUE(account.Ready());

    const testing_support::RunResult run = RunAsRoot(program, game.directory);

    EXPECT_EQ(account.Finish(), 0) << "the game account read the secret through the file it keeps open";
    for (const auto& entry : fs::recursive_directory_iterator(game.directory)) {
      EXPECT_FALSE(Contains(ReadRegular(entry.path().string()), secret))
          << entry.path() << " holds the secret";
    }
    EXPECT_EQ(RootFilesAndSetIdBits(game.directory), std::vector<std::string>{}) << run.errors;
  }
}

// DATA is a link to another installation that root owns: no file of it may
// change; the run cannot name one account to work as, says so and touches
// nothing.
TEST_P(RootInAHostileGame, DataALinkToARootOwnedInstallation) {
  const Program program = GetParam();
  Scratch scratch;
  const std::string other = scratch.At("other");
  WriteGame(program, other);
  const std::string game = scratch.At("game");
  fs::create_directories(game);
  fs::create_directory_symlink(other + "/DATA", game + "/DATA");
  GiveToTheGame(game);
  const std::string otherBefore = DescribeTree(other);
  const std::string gameBefore = DescribeTree(game);

  const testing_support::RunResult run = RunAsRoot(program, game);

  EXPECT_EQ(run.exitCode, kNoSafeAccount) << run.output << run.errors;
  EXPECT_NE(run.errors.find("belongs to uid 0"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("No file was touched."), std::string::npos) << run.errors;
  EXPECT_EQ(run.output, "") << "the run ends before its screen";
  EXPECT_EQ(DescribeTree(other), otherBefore) << "the other installation changed";
  EXPECT_EQ(DescribeTree(game), gameBefore);
}

// DATA is a link into a backup of the game that only root can reach (its
// files the account's, as `cp -a` keeps them, inside a directory of mode
// 0700): root's rights found it, but the account the run works as cannot,
// so the run refuses instead of converting the backup.
TEST_P(RootInAHostileGame, DataALinkIntoADirectoryOnlyRootCanPass) {
  const Program program = GetParam();
  Scratch scratch;
  const std::string vault = scratch.At("vault");
  fs::create_directories(vault);
  const std::string backup = vault + "/backup";
  WriteGame(program, backup);
  GiveToTheGame(backup);
  ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
  const std::string game = scratch.At("game");
  fs::create_directories(game);
  fs::create_directory_symlink(backup + "/DATA", game + "/DATA");
  GiveToTheGame(game);
  const std::string backupBefore = DescribeTree(backup);

  const testing_support::RunResult run = RunAsRoot(program, game);

  EXPECT_EQ(run.exitCode, kNoSafeAccount) << run.output << run.errors;
  EXPECT_NE(run.errors.find("DATA cannot be opened as uid " + std::to_string(kGame)), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("No file was touched."), std::string::npos) << run.errors;
  EXPECT_EQ(DescribeTree(backup), backupBefore) << "the backup changed";
}

// Root without its rights over other accounts' files (a container's root,
// here setpriv) cannot open a DATA of mode 0700 that the account owns: that
// DATA is there, so the run refuses rather than taking it for no DATA.
TEST_P(RootInAHostileGame, DataThereButNotOpenableIsARefusal) {
  const Program program = GetParam();
  const std::string setpriv = FindProgram("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  Scratch scratch;
  const std::string game = scratch.At("game");
  WriteGame(program, game);
  GiveToTheGame(game);
  ASSERT_EQ(chmod((game + "/DATA").c_str(), 0700), 0);
  const std::string before = DescribeTree(game);

  const std::string drop = "-dac_override,-dac_read_search";
  const testing_support::RunResult run = RunWith(
      setpriv, game, {"--inh-caps=" + drop, "--bounding-set=" + drop, "--", program->path(), "--yes"});

  EXPECT_EQ(run.exitCode, kNoSafeAccount) << run.output << run.errors;
  EXPECT_NE(run.errors.find("DATA is there but cannot be opened (Permission denied)"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("there is no DATA directory"), std::string::npos) << run.errors;
  EXPECT_EQ(DescribeTree(game), before);
}

// DATA missing when the account is decided, then put in place at the
// question as a link to a directory that every account may write (its files
// the account's): a directory opened after the decision must give the same
// decision, so the run leaves it alone and says why.
TEST_P(RootInAHostileGame, DataThatComesAfterTheDecisionPassesTheSameTest) {
  const Program program = GetParam();
  Scratch scratch;
  const std::string source = scratch.At("source");
  WriteGame(program, source);
  const std::string shared = scratch.At("shared");
  fs::rename(source + "/DATA", shared);
  GiveToTheGame(shared);
  ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string game = scratch.At("game");
  fs::create_directories(game);
  GiveToTheGame(game);
  const std::string sharedBefore = DescribeTree(shared);

  testing_support::RunOptions options;
  options.program = program->path();
  options.directory = game;
  testing_support::PipedProcess run(options);
  ASSERT_TRUE(run.WaitFor(testing_support::kQuestion));
  fs::create_directory_symlink(shared, game + "/DATA");
  run.Type("y ");
  const testing_support::RunResult ended = run.Finish();

  EXPECT_NE(ended.errors.find(" belongs to uid 0, unlike the directories the run decided on: not used"),
            std::string::npos)
      << ended.errors;
  EXPECT_EQ(DescribeTree(shared), sharedBefore) << "the directory that every account may write changed";
}

INSTANTIATE_TEST_SUITE_P(Programs, RootInAHostileGame, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return NameOf(info.param); });

// ---------------------------------------------------------------------------
// DATA exchanged with a link to another installation at the moment a step
// starts: the account watches DATA with inotify and exchanges the two names
// (renameat2 RENAME_EXCHANGE) at the step's event. Whether the run works as
// the game account (as it does unasked) or, told so with --user=root, as
// root, the directory it resolved once is the one it works in to the end.

// What the game's account does in its process: watches `directory` with
// inotify and, at the first `event` about the entry `name`, acts; then
// waits to be let go. 0 when it acted, 2 when it could not watch, 3 when
// the event never came or the act failed.
template <typename Ready, typename AwaitGo, typename Act>
int AtTheEvent(const std::string& directory, std::uint32_t event, const std::string& name, const Ready& ready,
               const AwaitGo& awaitGo, const Act& act) {
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, directory.c_str(), event) < 0) return 2;
  ready();
  bool acted = false;
  alignas(inotify_event) char events[4096];
  while (!acted) {
    pollfd wait{watch, POLLIN, 0};
    if (poll(&wait, 1, 30000) != 1) break;
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got && !acted;) {
      const auto* seen = reinterpret_cast<const inotify_event*>(events + at);
      if (seen->len > 0 && name == seen->name) acted = act();
      at += static_cast<ssize_t>(sizeof(inotify_event) + seen->len);
    }
  }
  awaitGo();
  return acted ? 0 : 3;
}

struct ExchangeCase {
  std::string name;
  Program program;
  std::uint32_t event;  // the inotify event of the step
  std::string file;     // the entry of DATA the event is about
  std::vector<std::string> arguments;
};

class DataExchanged : public testing::TestWithParam<ExchangeCase> {};

TEST_P(DataExchanged, AtTheStartOfAStepChangesNothingElsewhere) {
  const ExchangeCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "running as root beside a second account needs root";
  Scratch scratch;
  const std::string other = scratch.At("other");
  WriteGame(c.program, other);
  const std::string game = scratch.At("game");
  WriteGame(c.program, game, 2000);
  GiveToTheGame(game);
  const std::string otherBefore = DescribeTree(other);
  const std::string data = game + "/DATA";
  const std::string link = game + "/EVIL";

  GameAccount account([&](const auto& ready, const auto& awaitGo) {
    if (symlink((other + "/DATA").c_str(), link.c_str()) != 0) return 2;
    return AtTheEvent(data, c.event, c.file, ready, awaitGo, [&] {
      return renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    });
  });
  ASSERT_TRUE(account.Ready());

  const testing_support::RunResult run = RunAsRoot(c.program, game, c.arguments);

  ASSERT_EQ(account.Finish(), 0) << "the step's event never came:\n" << run.output << run.errors;
  EXPECT_EQ(DescribeTree(other), otherBefore) << "the other installation changed\n" << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DataExchanged, testing::ValuesIn([] {
      std::vector<ExchangeCase> cases;
      const ExchangeCase steps[] = {
          {"Convert16AtTheProbe", &testing_support::Convert16(), IN_OPEN, "MAIL.DAT", {}},
          {"Convert16AtTheTemporaryFile", &testing_support::Convert16(), IN_CREATE, "MAIL.TMP", {}},
          {"Convert16AtTheRename", &testing_support::Convert16(), IN_MOVED_TO, "MAIL.DAT", {}},
          {"Convert17AtTheTemporaryFile", &testing_support::Convert17(), IN_CREATE, "USERS.TMP", {}},
          {"Convert17AtTheFirstRename", &testing_support::Convert17(), IN_MOVED_TO, "USERS.DAT", {}},
      };
      for (const ExchangeCase& step : steps) {
        cases.push_back(step);
        ExchangeCase asRoot = step;
        asRoot.name += "AsRoot";
        asRoot.arguments = {"--user=root"};
        cases.push_back(asRoot);
      }
      return cases;
    }()),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Where no one account can be named, nothing is touched; --user names one.

struct AccountCase {
  std::string name;
  uid_t gameOwner, dataOwner;
  gid_t group;  // of the directories and files
  mode_t mode;  // of the directories; the files are 0664
  std::vector<std::string> arguments;
  int exitCode;
  std::string errors;  // a piece of standard error
};

class NoOneAccount : public testing::TestWithParam<AccountCase> {};

TEST_P(NoOneAccount, TouchesNothingUnlessOneIsNamed) {
  const AccountCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "giving directories to other owners needs root";
  Scratch scratch;
  const std::string game = scratch.At("game");
  WriteGame(&testing_support::Convert17(), game);
  const GameFiles old = ReadGameFiles(game);
  for (const char* file : {"USERS", "NPCS", "KING"}) {
    const std::string path = game + "/DATA/" + file + ".DAT";
    ASSERT_EQ(chown(path.c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  }
  ASSERT_EQ(chown(game.c_str(), c.gameOwner, c.group), 0);
  ASSERT_EQ(chown((game + "/DATA").c_str(), c.dataOwner, c.group), 0);
  for (const std::string& directory : {game, game + "/DATA"}) ASSERT_EQ(chmod(directory.c_str(), c.mode), 0);
  const std::string before = DescribeTree(game);

  const testing_support::RunResult run = RunAsRoot(&testing_support::Convert17(), game, c.arguments);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
  if (c.exitCode == kNoSafeAccount) {
    EXPECT_EQ(DescribeTree(game), before);
  } else {
    EXPECT_EQ(DifferencesFrom(game, testing_support::Convert17().ConvertedFrom(old)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directories, NoOneAccount,
    testing::Values(AccountCase{"GameAndDataOfDifferentOwners",
                                kGame,
                                0,
                                0,
                                0755,
                                {},
                                kNoSafeAccount,
                                "the game directory belongs to uid 4811 and DATA belongs to uid 0"},
                    AccountCase{"RootDirectoryThatAGroupCanWrite",
                                0,
                                0,
                                kGame,
                                0775,
                                {},
                                kNoSafeAccount,
                                "the game directory belongs to root, and group gid 4811 can write it"},
                    AccountCase{"RootDirectoryThatEveryoneCanWrite",
                                0,
                                0,
                                0,
                                0777,
                                {},
                                kNoSafeAccount,
                                "every account can write it"},
                    AccountCase{"AccountNamed",
                                0,
                                0,
                                kGame,
                                0775,
                                {"--user=4811:4811"},
                                0,
                                "working as uid 4811, gid 4811, as --user asks"}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A sparse mail file of 2 GiB with a few real blocks, on a small disk: the
// upgrade needs more room than there is, which is found before the first
// change; nothing is written.
TEST(RoomFirst, SparseFileOnASmallDiskTouchesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  Scratch scratch;
  const std::string game = scratch.At("game");
  ScopedTmpfs disk(game, "size=16m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  gamegen::WriteGameV15(game, 30, 7);
  fs::resize_file(game + "/DATA/MAIL.DAT", 2ull << 30);
  const std::vector<std::string> entries = AllEntries(game);
  const unsigned long long used = disk.UsedBytes();

  const testing_support::RunResult run = RunAsRoot(&testing_support::Convert16(), game);

  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_NE(run.errors.find("DATA: the upgrade needs 2,716,992,"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("bytes are free. No file was touched"), std::string::npos) << run.errors;
  EXPECT_EQ(AllEntries(game), entries);
  EXPECT_EQ(fs::file_size(game + "/DATA/MAIL.DAT"), 2ull << 30);
  EXPECT_EQ(disk.UsedBytes(), used) << "the run wrote to the disk";
}

// ---------------------------------------------------------------------------
// The game's account grows the mail file to 11 GB (sparse) the moment the
// run first opens it (the look before the first change), on a 16 MiB disk.
// Whenever the growth lands, the run converts only what it looked at: a
// file grown before the look's size is too large for the disk, one grown
// after it has changed at its conversion, and either way the run ends
// before it writes the grown records; one grown once the run is done is
// the game's own. The run never fills the disk. (A file grown while an
// earlier file converts, at a moment a test can pin, is in
// one_look_test.cpp.)
TEST(GrownAtTheLook, TheRunNeverWritesWhatCameAfterIt) {
  if (geteuid() != 0) GTEST_SKIP() << "running as root beside a second account needs root";
  Scratch scratch;
  const std::string game = scratch.At("game");
  ScopedTmpfs disk(game, "size=16m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  WriteGame(&testing_support::Convert16(), game);
  GiveToTheGame(game);
  const std::string data = game + "/DATA";
  const std::string mail = data + "/MAIL.DAT";
  constexpr std::uint64_t kGrown = 11ull << 30;

  GameAccount account([&](const auto& ready, const auto& awaitGo) {
    return AtTheEvent(data, IN_OPEN, "MAIL.DAT", ready, awaitGo,
                      [&] { return truncate(mail.c_str(), static_cast<off_t>(kGrown)) == 0; });
  });
  ASSERT_TRUE(account.Ready());
  const unsigned long long used = disk.UsedBytes();

  const testing_support::RunResult run = RunAsRoot(&testing_support::Convert16(), game);

  ASSERT_EQ(account.Finish(), 0) << "the event never came:\n" << run.output << run.errors;
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "the disk filled: " << run.output << run.errors;
  if (run.exitCode == 1) {
    EXPECT_TRUE(run.errors.find("the upgrade needs") != std::string::npos ||
                run.errors.find("DATA\\MAIL.DAT changed since the program looked at it") != std::string::npos)
        << run.errors;
  }
  EXPECT_EQ(fs::file_size(mail), kGrown);
  EXPECT_FALSE(fs::exists(data + "/MAIL.TMP")) << "its temporary file is left";
  // No more than the converted file of the records looked at.
  EXPECT_LE(disk.UsedBytes(), used + (1u << 20)) << "the run wrote to the disk";
}

// ---------------------------------------------------------------------------
// The converted file keeps the old one's ACL entries and extended
// attributes, as cp -a does, and never a set-user-ID or set-group-ID bit.

class Attributes : public testing::TestWithParam<Program> {};

std::string Acl(const std::string& path) {
  std::string text;
  std::FILE* pipe = popen(("getfacl -c -p '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  return text;
}

std::string Xattr(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST_P(Attributes, AclEntriesAndExtendedAttributesKeptSetIdBitsNot) {
  const Program program = GetParam();
  if (FindProgram("setfacl").empty() || FindProgram("getfacl").empty()) {
    GTEST_SKIP() << "setfacl and getfacl are not installed (scripts/test installs them)";
  }
  TempDir game;
  WriteGame(program, game.path());
  const std::vector<std::string> files = program->FileNames();
  for (const std::string& file : files) {
    const std::string path = game.At("DATA/" + file + ".DAT");
    ASSERT_EQ(chmod(path.c_str(), 06640), 0);
    ASSERT_EQ(std::system(("setfacl -m u:4811:rw- '" + path + "'").c_str()), 0);
    if (setxattr(path.c_str(), "user.quelmyr.note", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "this file system takes no user extended attributes";
    }
  }
  std::vector<std::string> acls;
  acls.reserve(files.size());
  for (const std::string& file : files) acls.push_back(Acl(game.At("DATA/" + file + ".DAT")));

  const testing_support::RunResult run = RunAsRoot(program, game.path());

  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = game.At("DATA/" + files[i] + ".DAT");
    EXPECT_NE(acls[i].find("user:4811:rw-"), std::string::npos) << acls[i];
    EXPECT_EQ(Acl(path), acls[i]) << files[i];
    EXPECT_EQ(Xattr(path, "user.quelmyr.note"), "kept") << files[i];
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u) << files[i] << ": " << std::oct << (info.st_mode & 07777);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Attributes, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
