// Two copies of the programs on one game directory, as two real processes:
// the second copy, whichever program it is and whenever it starts during
// the first one's run, touches nothing and ends with its own status; the
// first converts every file once. The lock ends with its process, even with
// SIGKILL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "converter_screen.h"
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
  return std::regex(
      "The game directory is locked by another process: a process named (" + holder +
      "|qemu-[-a-z0-9_]+) \\(pid [0-9]+\\) holds its lock; another conversion may be running in "
      "it\\. No file was touched\\.");
}

// The line of a copy that finds the lock held as `holder` says.
std::string BusyLineOf(const std::string& program, const std::string& holder) {
  return program + ": The game directory is locked by another process" +
         (holder.empty() ? "" : ": " + holder) +
         "; another conversion may be running in it. No file was touched.\n";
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
  ASSERT_TRUE(first.WaitFor(testing_support::kQuestion, 20000));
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
    ASSERT_TRUE(first.WaitFor(testing_support::kQuestion, 20000));
    first.Type("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    RunOptions secondOptions = Options(p.second, game);
    secondOptions.input = "y ";
    const RunResult second = testing_support::RunProgram(secondOptions);
    EXPECT_EQ(second.exitCode, kBusyStatus) << second.output;

    ASSERT_TRUE(first.WaitFor(testing_support::kKeyPause, 60000));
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
      ASSERT_TRUE(first.WaitFor(testing_support::kQuestion, 20000));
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

// ---------------------------------------------------------------------------
// Any process may hold the lock

// How a process that is no conversion holds the lock on a directory.
enum class Way {
  kItself,      // the process that took it holds it, under a name of its own
  kTakerEnded,  // the taker started a process that has the lock too, and ended
  kTakerLetGo,  // the taker started a process that has it too, and closed its own
};

// A process that takes the lock on a directory one way and holds it until
// the object ends. Its children wait on a pipe that the test closes; they
// make only calls that are safe after fork.
class LockHolder {
 public:
  LockHolder(const std::string& directory, Way way, const char* name) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    taker_ = fork();
    if (taker_ == 0) {
      close(ready[0]);
      close(release[1]);
      prctl(PR_SET_NAME, name, 0, 0, 0);
      const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      char byte = 0;
      if (way != Way::kItself && fork() == 0) {  // the process it started: holds on until released
        close(ready[1]);
        (void)!read(release[0], &byte, 1);
        _exit(0);
      }
      if (way == Way::kTakerLetGo) close(fd);
      (void)!write(ready[1], "x", 1);
      if (way == Way::kTakerEnded) _exit(0);
      (void)!read(release[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    taken_ = taker_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (taken_ && way == Way::kTakerEnded) {
      waitpid(taker_, nullptr, 0);
      taker_ = -1 * taker_;  // ended; its pid kept for the test
    }
  }
  ~LockHolder() {
    if (release_ >= 0) close(release_);
    if (taker_ > 0) waitpid(taker_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool taken() const { return taken_; }
  pid_t taker() const { return taker_ < 0 ? -taker_ : taker_; }

 private:
  pid_t taker_ = -1;
  int release_ = -1;
  bool taken_ = false;
};

// The pid that /proc/locks lists for the flock on `directory`: -1 where
// none is listed, 0 where the kernel cannot name it in this pid namespace.
long ListedPid(const std::string& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return -1;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, place;
    long pid = -1;
    if (!(fields >> number >> kind >> advisory >> access >> pid >> place) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
        makedev(major, minor) == info.st_dev && inode == info.st_ino) {
      return pid;
    }
  }
  return -1;
}

struct HolderCase {
  const char* name;
  Way way;
  const char* processName;
  // The holder as the line names it; "PID" is the taker's pid.
  std::string holder;
};

class AnyLockHolder : public testing::TestWithParam<HolderCase> {};

// Whoever holds the lock, the copy touches nothing and ends with its
// status; its line says what the lock says: a name is the process's own
// (shown visible), never taken for a conversion, and a taker that has
// ended or let the lock go is no holder.
TEST_P(AnyLockHolder, IsNamedForWhatItIs) {
  const HolderCase& c = GetParam();
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  WriteGame(game, 30, 6);
  const LockHolder holder(game, c.way, c.processName);
  ASSERT_TRUE(holder.taken());
  const std::string before = DescribeTree(scratch.path());
  std::string expected = c.holder;
  expected.replace(expected.find("PID"), 3, std::to_string(holder.taker()));
  if (c.way == Way::kTakerEnded && ListedPid(game) == 0) {
    expected = "";  // the kernel names no pid for an ended taker outside the first pid namespace
  }
  for (const ProgramUnderTest& program : Programs()) {
    SCOPED_TRACE(program.name);
    RunOptions options = Options(program.name, game);
    options.input = "y ";
    const RunResult run = testing_support::RunProgram(options);
    EXPECT_EQ(run.exitCode, kBusyStatus) << run.errors;
    EXPECT_EQ(run.errors, BusyLineOf(program.name, expected));
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(DescribeTree(scratch.path()), before) << "the copy touched the game";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AnyLockHolder,
    testing::Values(HolderCase{"NamedAsAConversion", Way::kItself, "convert17",
                               "a process named convert17 (pid PID) holds its lock"},
                    HolderCase{"NamedWithEscapes", Way::kItself, "x\x1b]0;own\a\xc2\x9b",
                               "a process named x\\x1B]0;own\\x07\\xC2\\x9B (pid PID) holds its lock"},
                    HolderCase{"TakerEnded", Way::kTakerEnded, "taker",
                               "pid PID took its lock and has ended, and a process it started holds it"},
                    HolderCase{
                        "TakerLetGo", Way::kTakerLetGo, "taker",
                        "pid PID took its lock and no longer holds it, but a process it started does"}),
    testing_support::CaseName());

}  // namespace
