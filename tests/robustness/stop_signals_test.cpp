// A run ended from outside in the middle of a conversion: SIGTERM and
// SIGHUP (a dropped session) stop it at the next record, SIGXFSZ (the
// account's file size limit) at the write that met the limit, and Ctrl-C
// keeps its meaning (the file under way is finished, then "^C"). Each way
// leaves no temporary file behind, every file either converted whole or as
// it was, and one line on standard error that says which. A screen whose
// reader has gone is said to be that, never a full disk.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_snapshot.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "stopping_run.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::ConvertedFile;
using testing_support::DescribeTree;
using testing_support::RunResult;
using testing_support::TempDir;

// Enough records for many writes of every file, so that the run has records
// left when it is stopped at the second write.
const testing_support::GameSize kGame{3000, {{"KING", 10}}};

// The old game with its first `converted` files as the program converts them.
GameFiles ExpectedAfter(const ProgramUnderTest& program, const GameFiles& old, std::size_t converted) {
  GameFiles expected = old;
  const GameFiles whole = reference::Converted(old);
  for (std::size_t k = 0; k < converted; ++k) {
    const std::string& name = program.files[k].name;
    expected.Of(name) = whole.Of(name);
  }
  return expected;
}

struct StopCase {
  std::string name;
  const ProgramUnderTest* program = nullptr;
  std::size_t stoppedIn;  // the file under way, by its place in the program's order
  int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopMidConversion : public testing::TestWithParam<StopCase> {};

TEST_P(StopMidConversion, LeavesEveryFileWholeAndSaysWhich) {
  const StopCase& c = GetParam();
  TempDir game;
  c.program->writeGame(game.path(), kGame, 11);
  const GameFiles old = ReadGameFiles(game.path());
  // At the second write of the file's records in its copy step: the data
  // itself, whatever the steps before it write.
  const std::string& stem = c.program->files[c.stoppedIn].name;
  const std::string stopAt = "write:" + stem + ".TMP:2@copy/" + stem + ".DAT:stop";
  const StoppedRun stopped =
      RunStopping(c.program->faultyPath(), game.path(), stopAt,
                  [&c](const std::string&, pid_t child) { return kill(child, c.signal) == 0; });
  ASSERT_TRUE(stopped.changed) << "the program never reached " << stopAt;
  const RunResult& ended = stopped.result;
  const std::string program = c.program->name;
  const std::string& tmp = c.program->files[c.stoppedIn].Temporary();

  if (c.signal == SIGINT) {
    // Ctrl-Break: the file under way is finished, the next screen write
    // shows "^C", and the files after it are not touched.
    const std::size_t converted = c.stoppedIn + 1;
    EXPECT_EQ(ended.exitCode, 255) << ended.errors;
    EXPECT_TRUE(ended.output.ends_with("^C\n")) << ended.output;
    EXPECT_EQ(DifferencesFrom(game.path(), ExpectedAfter(*c.program, old, converted)), "");
    EXPECT_EQ(ended.errors, program + ": ended by Ctrl-Break: " +
                                testing_support::RunProgressText(c.program->DosPaths(0, converted),
                                                                 c.program->DosPaths(converted)) +
                                ".\n");
  } else {
    // The file under way stays as it was, and its temporary file goes.
    EXPECT_EQ(ended.signal, c.signal) << "exit " << ended.exitCode << "\n" << ended.errors;
    EXPECT_EQ(DifferencesFrom(game.path(), ExpectedAfter(*c.program, old, c.stoppedIn)), "");
    EXPECT_FALSE(Exists(game.At(tmp)));
    EXPECT_EQ(ended.errors, program + ": stopped by " + testing_support::StopSignalText(c.signal) + ": " +
                                testing_support::RunProgressText(c.program->DosPaths(0, c.stoppedIn),
                                                                 c.program->DosPaths(c.stoppedIn)) +
                                ".\n" + program + ": " + tmp +
                                ", which this run made and could not finish, is removed\n");
  }
  // A second run finishes the upgrade, and leaves the files this run
  // converted as they are. (The bytes behind the texts of a file's first
  // record are those of the record before it in the same run, so only the
  // files of the first run are compared byte for byte.)
  const std::size_t convertedFirst = c.signal == SIGINT ? c.stoppedIn + 1 : c.stoppedIn;
  const GameFiles first = ReadGameFiles(game.path());
  const testing_support::RunResult again = RunIn(c.program->path(), game.path(), "y\n");
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  const GameFiles second = ReadGameFiles(game.path());
  for (std::size_t k = 0; k < c.program->files.size(); ++k) {
    const ConvertedFile& file = c.program->files[k];
    EXPECT_FALSE(Exists(game.At(file.Temporary())));
    if (k < convertedFirst) {
      EXPECT_EQ(second.Of(file.name), first.Of(file.name)) << file.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopMidConversion,
    testing::Values(StopCase{"Convert16Sigterm", &testing_support::Convert16(), 0, SIGTERM},
                    StopCase{"Convert16Sighup", &testing_support::Convert16(), 0, SIGHUP},
                    StopCase{"Convert16CtrlC", &testing_support::Convert16(), 0, SIGINT},
                    StopCase{"Convert17SigtermInTheFirstFile", &testing_support::Convert17(), 0, SIGTERM},
                    StopCase{"Convert17SighupInTheSecondFile", &testing_support::Convert17(), 1, SIGHUP},
                    StopCase{"Convert17CtrlCInTheSecondFile", &testing_support::Convert17(), 1, SIGINT}),
    testing_support::CaseName());

// The account's file size limit, as `prlimit --fsize` sets it, below the size
// of the first temporary file: the run stops as SIGXFSZ asks, with no core
// file in the game directory and nothing of its own left.
class FileSizeLimit : public testing::TestWithParam<const ProgramUnderTest*> {};

TEST_P(FileSizeLimit, StopsTheRunWithItsOwnFilesRemoved) {
  const ProgramUnderTest& program = *GetParam();
  TempDir game;
  program.writeGame(game.path(), kGame, 12);
  const GameFiles old = ReadGameFiles(game.path());
  const std::vector<std::string> before = testing_support::AllEntries(game.path());
  const ConvertedFile& first = program.files.front();
  const std::string prlimit = FindProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  const std::size_t limit = old.Of(first.name).size() / 2;
  const RunResult ended =
      RunWith(prlimit, game.path(), {"--fsize=" + std::to_string(limit), program.path(), "--yes"});
  EXPECT_EQ(ended.signal, SIGXFSZ) << "exit " << ended.exitCode << "\n" << ended.errors;
  EXPECT_EQ(DifferencesFrom(game.path(), old), "");
  EXPECT_EQ(testing_support::AllEntries(game.path()), before) << "no core file, no temporary file";
  EXPECT_NE(ended.errors.find(program.name + ": stopped by " + testing_support::StopSignalText(SIGXFSZ) +
                              ": " + testing_support::RunProgressText({}, program.DosPaths()) + ".\n"),
            std::string::npos)
      << ended.errors;
  EXPECT_NE(ended.errors.find(first.Temporary() + ", which this run made and could not finish, is removed"),
            std::string::npos)
      << ended.errors;
}

INSTANTIATE_TEST_SUITE_P(Programs, FileSizeLimit, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

// Standard output whose reader has gone (a pipe closed at the other end):
// the failed console write ends the run with 101 before any change, and the
// line says what happened, not that the disk is full.
struct ReaderCase {
  std::string name;
  const ProgramUnderTest* program = nullptr;
  std::vector<std::string> arguments;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class ScreenReaderGone : public testing::TestWithParam<ReaderCase> {};

TEST_P(ScreenReaderGone, IsNamedAsSuch) {
  const ReaderCase& c = GetParam();
  TempDir game;
  c.program->writeGame(game.path(), {2}, 13);
  const std::string before = DescribeTree(game.path());
  TempDir scratch;
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  // The reader is gone before the program starts, so that its first write
  // meets no reader however soon it comes.
  close(screen[0]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(screen[1], STDOUT_FILENO);
    dup2(open(scratch.At("errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    if (chdir(game.path().c_str()) != 0) _exit(126);
    std::vector<std::string> words{c.program->path()};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(screen[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  const Bytes bytes = ReadFile(scratch.At("errors"));
  const std::string errors(bytes.begin(), bytes.end());
  EXPECT_NE(errors.find("the screen's reader has gone"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("disk is full"), std::string::npos) << errors;
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Runs, ScreenReaderGone,
                         testing::ValuesIn(testing_support::ForEachProgram<ReaderCase>(
                             {{"Check", nullptr, {"--check"}}, {"Yes", nullptr, {"--yes"}}})),
                         testing_support::CaseName());

}  // namespace
