// An account at its limit of processes: the programs cannot start the
// threads that write records behind and give the host its cache hints, and
// do that work in their own thread instead, with nothing said. The limit
// is the host's own (prlimit --nproc), on the game's account (setpriv),
// since root is never held to it; it skips where the test cannot take
// another account.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "game_account.h"
#include "programs.h"
#include "robustness_support.h"

namespace {

using namespace robustness;
using testing_support::RunResult;

// The game's own account: a uid and gid that nothing else on the machine
// uses, so that its limit of processes counts the program's alone.
constexpr uid_t kGame = 4816;

// Records enough for both lanes to work: write-outs of 256 KiB, and the
// releases of the cache, which begin 34 MiB behind the written stream.
const testing_support::GameSize kLongFiles = {3, {{"MAIL", 30000}, {"USERS", 30000}, {"NPCS", 20}}};

RunResult RunAsTheGame(const std::string& program, const std::string& game,
                       const std::vector<std::string>& limit) {
  std::vector<std::string> command = limit;
  command.push_back(program);
  command.push_back("--yes");
  // A build under AddressSanitizer: its check for leaks at the end needs a
  // thread of its own, which the limit refuses; it is left out of both runs.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(sanitizer == nullptr ? "" : sanitizer) + ":detect_leaks=0";
  return RunAsAccount(kGame, command, game, "", {{"ASAN_OPTIONS", options}});
}

// The run at the limit converts as a run without it: the same status,
// screen, lines on standard error and files.
TEST(ThreadLimit, ProgramsAtTheAccountsLimitOfProcessesConvertAsWithout) {
  if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  const std::string prlimit = FindProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit is not installed";
  if (const char* launcher = std::getenv("QUELMYR_TEST_LAUNCHER"); launcher != nullptr && *launcher != '\0') {
    GTEST_SKIP() << "the launcher (" << launcher << ") starts threads of its own, which the limit refuses";
  }
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    PassableScratch scratch;
    // prlimit starts the program as the account, without root's rights.
    const std::string started = StartableByAnyAccount(program.path(), scratch);
    const std::string limited = scratch.At("limited");
    const std::string free = scratch.At("free");
    program.writeGame(limited, kLongFiles, 16);
    program.writeGame(free, kLongFiles, 16);
    GiveTo(limited, kGame);
    GiveTo(free, kGame);
    const GameFiles old = ReadGameFiles(limited);

    const RunResult atLimit = RunAsTheGame(started, limited, {prlimit, "--nproc=1"});
    const RunResult without = RunAsTheGame(started, free, {});

    EXPECT_EQ(atLimit.exitCode, 0) << atLimit.output << atLimit.errors;
    EXPECT_EQ(atLimit.errors, "");
    EXPECT_EQ(atLimit.output, without.output);
    EXPECT_EQ(atLimit.errors, without.errors);
    EXPECT_EQ(DifferencesFrom(limited, program.ConvertedFrom(old)), "") << atLimit.output;
    EXPECT_EQ(without.exitCode, 0) << without.output << without.errors;
  }
}

}  // namespace
