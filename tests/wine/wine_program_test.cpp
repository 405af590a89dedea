// convert16.exe and convert17.exe, the Windows build, as the operator runs
// them: under Wine, keys from a pipe, real files in a game directory. Each
// case runs the Windows programs and the Linux programs on two copies of the
// same installation: the exit status, every byte shown and every file left
// behind must be the same, and what the case is about is checked on its own.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "expected_screens.h"
#include "file_bytes.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "record_layouts.h"
#include "programs.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::PipedProcess;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr int kMailRecords = 40;
constexpr int kUsers = 25;
constexpr int kNpcs = 12;
constexpr int kKings = 3;
constexpr std::uint64_t kSeed = 7;

constexpr std::size_t kMailV16Size = reference::kMailV16;
constexpr std::size_t kPlayerV17Size = reference::kPlayerV17;
constexpr std::size_t kKingV17Size = reference::kKingV17;

// Wine in a prefix of this build's own, quiet, never asking to install
// anything.
Environment WineEnvironment() {
  return {
      {"WINEPREFIX", QUELMYR_WINE_PREFIX}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

// ---------------------------------------------------------------------------
// Running the programs

// A program from the one list of them.
using Program = const testing_support::ProgramUnderTest*;
using testing_support::EachProgram;
const Program k16 = &testing_support::Convert16();
const Program k17 = &testing_support::Convert17();

enum class Build { kLinux, kWindows };

struct Session {
  std::string keys;
  bool closeInput = false;
  Environment environment;
  std::vector<std::string> arguments;
};

RunOptions OptionsFor(Build build, Program program, const TempDir& game, const Session& run) {
  RunOptions options;
  options.directory = game.path();
  options.input = run.keys;
  options.closeInput = run.closeInput;
  options.environment = run.environment;
  options.timeoutSeconds = 60;
  options.arguments = run.arguments;
  if (build == Build::kWindows) {
    options.program = QUELMYR_WINE;
    options.arguments.insert(options.arguments.begin(), program->windowsPath());
    for (auto& setting : WineEnvironment()) options.environment.push_back(setting);
  } else {
    options.program = program->path();
  }
  return options;
}

RunResult RunBuild(Build build, Program program, const TempDir& game, const Session& run) {
  return RunProgram(OptionsFor(build, program, game, run));
}

// ---------------------------------------------------------------------------
// What is on disk

// One entry below the game directory.
struct Entry {
  bool directory = false;
  bool ownerMayWrite = false;
  Bytes bytes;
  bool operator==(const Entry&) const = default;
};

// Every entry below a directory by its relative path, as the host spells it.
using Tree = std::map<std::string, Entry>;

Tree ReadTree(const std::string& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    Entry entry;
    struct stat info {};
    if (lstat(item.path().c_str(), &info) != 0) continue;
    entry.directory = S_ISDIR(info.st_mode);
    entry.ownerMayWrite = (info.st_mode & S_IWUSR) != 0;
    if (!entry.directory) entry.bytes = testing_support::ReadFile(item.path().string());
    tree[fs::relative(item.path(), root).string()] = entry;
  }
  return tree;
}

std::string Describe(const Entry& entry) {
  if (entry.directory) return "directory";
  std::ostringstream text;
  text << entry.bytes.size() << " bytes" << (entry.ownerMayWrite ? "" : ", read-only");
  return text.str();
}

// The entries in which two trees differ, one line each; empty when equal.
std::string Differences(const Tree& expected, const Tree& actual) {
  std::string lines;
  for (const auto& [path, entry] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      lines += path + ": missing\n";
    } else if (!(found->second == entry)) {
      lines += path + ": " + Describe(found->second) + " where " + Describe(entry) +
               (found->second.bytes != entry.bytes ? " (other bytes)" : "") + "\n";
    }
  }
  for (const auto& [path, entry] : actual) {
    if (expected.count(path) == 0) lines += path + ": not expected (" + Describe(entry) + ")\n";
  }
  return lines;
}

std::size_t SizeOf(const Tree& tree, const std::string& path) {
  const auto found = tree.find(path);
  return found == tree.end() ? 0 : found->second.bytes.size();
}

// ---------------------------------------------------------------------------
// Installations

// A release 0.15 game: the mail file, the online list and intro screens,
// and the users, non-player character and king files.
void LayInstallation(const TempDir& game) {
  for (Program program : EachProgram()) {
    program->writeGame(game.path(), {kMailRecords, {{"USERS", kUsers}, {"NPCS", kNpcs}, {"KING", kKings}}},
                       kSeed);
  }
}

// The same game, every name in lower case, as copied from DOS media.
void LayLowerCaseInstallation(const TempDir& game) {
  LayInstallation(game);
  for (const auto& name : game.List("DATA")) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(game.At("DATA/" + name), game.At("DATA/" + lower));
  }
  fs::rename(game.At("DATA"), game.At("data"));
  fs::rename(game.At("ONLINERS.DAT"), game.At("onliners.dat"));
}

void LayNothing(const TempDir&) {}

void LayWithoutMail(const TempDir& game) {
  LayInstallation(game);
  fs::remove(game.At("DATA/MAIL.DAT"));
}

void LayReadOnlyMail(const TempDir& game) {
  LayInstallation(game);
  testing_support::MakeReadOnly(game.At("DATA/MAIL.DAT"));
}

void LayReadOnlyKing(const TempDir& game) {
  LayInstallation(game);
  testing_support::MakeReadOnly(game.At("DATA/KING.DAT"));
}

// ---------------------------------------------------------------------------
// The cases

struct Step {
  Program program;
  Session session;
};

struct Case {
  const char* name;
  void (*lay)(const TempDir& game);
  std::vector<Step> steps;         // run one after the other in the same directory
  int exitStatus;                  // of each step
  std::vector<std::string> shown;  // texts that the last step shows
  // What the case is about, on the Windows build's result.
  std::function<void(const Tree& before, const Tree& after)> check;
};

using testing_support::PrintTo;

const std::string& kDone17 = expected_screens::convert17::kDoneLine;

const Session kYes{"y", false, {}, {}};
// The options: --yes with no input, a second run that finds the files
// converted, and an option that does not exist.
const Session kYesOption{"", true, {}, {"--yes"}};
const Session kUnknownOption{"y", false, {}, {"--dry-run"}};
const Session kForcedColoursYes{"y", false, {{"CLICOLOR_FORCE", "1"}}, {}};

void ExpectUnchanged(const Tree& before, const Tree& after) { EXPECT_EQ(Differences(before, after), ""); }

// A path as the installation spells it: as the program does, or in lower case.
std::string Spelled(bool lowerCase, std::string path) {
  if (lowerCase) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return path;
}

void ExpectMailConverted(const Tree& before, const Tree& after, bool lowerCase = false) {
  EXPECT_EQ(SizeOf(after, Spelled(lowerCase, "DATA/MAIL.DAT")), kMailRecords * kMailV16Size);
  EXPECT_EQ(after.count(Spelled(lowerCase, "DATA/MAIL.TMP")), 0u);
  EXPECT_EQ(after.count(Spelled(lowerCase, "ONLINERS.DAT")), 0u) << "the online list is erased";
  for (const auto& [path, entry] : before) {
    if (path.find(Spelled(lowerCase, "QMINTRO")) != std::string::npos) {
      EXPECT_EQ(after.count(path), 0u) << path << " is erased";
    }
  }
}

void ExpectPlayersConverted(const Tree& after) {
  EXPECT_EQ(SizeOf(after, "DATA/USERS.DAT"), kUsers * kPlayerV17Size);
  EXPECT_EQ(SizeOf(after, "DATA/NPCS.DAT"), kNpcs * kPlayerV17Size);
  for (const char* temporary : {"DATA/USERS.TMP", "DATA/NPCS.TMP"}) {
    EXPECT_EQ(after.count(temporary), 0u) << temporary;
  }
}

const Case kCases[] = {
    {"Convert16DeclinesWithN",
     LayInstallation,
     {{k16, {"n", false, {}, {}}}},
     0,
     {"Aborted."},
     ExpectUnchanged},
    {"Convert16DeclinesAtEndOfInput",
     LayInstallation,
     {{k16, {"", true, {}, {}}}},
     testing_support::kNoAnswerStatus,
     {"Aborted."},
     ExpectUnchanged},
    {"Convert17NoAnswerAfterOtherKeys",
     LayInstallation,
     {{k17, {"x", false, {}, {}}}},
     testing_support::kNoAnswerStatus,
     {"Aborted."},
     ExpectUnchanged},
    {"Convert17DeclinesWithN",
     LayInstallation,
     {{k17, {"N", false, {}, {}}}},
     0,
     {"Aborted."},
     ExpectUnchanged},
    {"Convert16ConvertsTheMail",
     LayInstallation,
     {{k16, kYes}},
     0,
     {expected_screens::convert16::Progress() + " DONE", expected_screens::convert16::kDoneLine},
     [](const Tree& before, const Tree& after) {
       ExpectMailConverted(before, after);
       EXPECT_EQ(after.at("DATA/USERS.DAT"), before.at("DATA/USERS.DAT"));
     }},
    {"Convert17ConvertsPlayersAndKings",
     LayInstallation,
     {{k17, kYes}},
     0,
     {expected_screens::convert17::Progress("DATA\\KING.DAT") + " DONE.", kDone17},
     [](const Tree& before, const Tree& after) {
       ExpectPlayersConverted(after);
       EXPECT_EQ(SizeOf(after, "DATA/KING.DAT"), kKings * kKingV17Size);
       EXPECT_EQ(after.at("DATA/MAIL.DAT"), before.at("DATA/MAIL.DAT"));
     }},
    {"WholeUpgradeConvert16ThenConvert17",
     LayInstallation,
     {{k16, kYes}, {k17, kYes}},
     0,
     {kDone17},
     [](const Tree& before, const Tree& after) {
       ExpectMailConverted(before, after);
       ExpectPlayersConverted(after);
       EXPECT_EQ(SizeOf(after, "DATA/KING.DAT"), kKings * kKingV17Size);
     }},
    {"ForcedColoursIntoAPipe",
     LayInstallation,
     {{k16, kForcedColoursYes}, {k17, kForcedColoursYes}},
     0,
     {"\x1b[", kDone17},
     [](const Tree& before, const Tree& after) {
       ExpectMailConverted(before, after);
       ExpectPlayersConverted(after);
     }},
    {"LowerCaseNamesKeepTheirSpelling",
     LayLowerCaseInstallation,
     {{k16, kYes}, {k17, kYes}},
     0,
     {kDone17},
     [](const Tree& before, const Tree& after) {
       ExpectMailConverted(before, after, true);
       EXPECT_EQ(SizeOf(after, "data/users.dat"), kUsers * kPlayerV17Size);
       EXPECT_EQ(SizeOf(after, "data/king.dat"), kKings * kKingV17Size);
       EXPECT_EQ(after.count("DATA"), 0u);
       EXPECT_EQ(after.count("data/MAIL.DAT"), 0u);
     }},
    {"YesOptionConvertsAndRunningAgainLeavesTheFiles",
     LayInstallation,
     {{k16, kYesOption}, {k17, kYesOption}, {k16, kYesOption}, {k17, kYesOption}},
     0,
     {expected_screens::AlreadyLine("DATA\\KING.DAT", "0.17"), kDone17},
     [](const Tree&, const Tree& after) {
       EXPECT_EQ(after.at("DATA/MAIL.DAT").bytes.size(), kMailRecords * kMailV16Size);
       EXPECT_EQ(after.at("DATA/KING.DAT").bytes.size(), kKings * kKingV17Size);
     }},
    {"UnknownOptionIsRefused", LayInstallation, {{k17, kUnknownOption}}, 2, {}, ExpectUnchanged},
    {"Convert16WithoutMailSkipsIt",
     LayWithoutMail,
     {{k16, kYes}},
     1,
     {expected_screens::convert16::SkipLine()},
     [](const Tree&, const Tree& after) {
       EXPECT_EQ(after.count("DATA/MAIL.DAT"), 0u);
       EXPECT_EQ(after.count("DATA/MAIL.TMP"), 0u);
     }},
    {"Convert17InAnEmptyDirectorySkipsAll",
     LayNothing,
     {{k17, kYes}},
     1,
     {expected_screens::SkipLine("DATA\\USERS.DAT"), expected_screens::SkipLine("DATA\\NPCS.DAT"),
      expected_screens::SkipLine("DATA\\KING.DAT"), expected_screens::kWarningLine},
     [](const Tree&, const Tree& after) { EXPECT_EQ(Differences({}, after), ""); }},
    {"Convert16ReadOnlyMailIsRuntimeError5",
     LayReadOnlyMail,
     {{k16, kYes}},
     5,
     {expected_screens::convert16::Progress() + testing_support::ReportStart(5)},
     [](const Tree& before, const Tree& after) {
       EXPECT_EQ(after.at("DATA/MAIL.DAT"), before.at("DATA/MAIL.DAT"));
       EXPECT_FALSE(after.at("DATA/MAIL.DAT").ownerMayWrite);
       EXPECT_EQ(after.count("ONLINERS.DAT"), 1u) << "nothing is erased after the failure";
     }},
    // A read-only king file is found before the first change: the warning,
    // and the player files as they were.
    {"Convert17ReadOnlyKingEndsBeforeTheFirstChange",
     LayReadOnlyKing,
     {{k17, kYes}},
     1,
     {expected_screens::kWarningLine},
     [](const Tree& before, const Tree& after) {
       EXPECT_EQ(Differences(before, after), "");
       EXPECT_FALSE(after.at("DATA/KING.DAT").ownerMayWrite);
     }},
};

class WindowsBuild : public ::testing::TestWithParam<Case> {};

TEST_P(WindowsBuild, MatchesTheLinuxBuild) {
  const Case& c = GetParam();
  TempDir windowsGame;
  TempDir linuxGame;
  c.lay(windowsGame);
  c.lay(linuxGame);
  const Tree before = ReadTree(windowsGame.path());
  ASSERT_EQ(Differences(before, ReadTree(linuxGame.path())), "");

  RunResult windows;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    windows = RunBuild(Build::kWindows, step.program, windowsGame, step.session);
    const RunResult linux = RunBuild(Build::kLinux, step.program, linuxGame, step.session);
    EXPECT_EQ(windows.exitCode, c.exitStatus) << windows.output;
    EXPECT_EQ(linux.exitCode, c.exitStatus) << linux.output;
    EXPECT_EQ(windows.output, linux.output);
  }
  for (const std::string& text : c.shown) {
    EXPECT_NE(windows.output.find(text), std::string::npos) << text << "\n" << windows.output;
  }
  const Tree after = ReadTree(windowsGame.path());
  EXPECT_EQ(Differences(ReadTree(linuxGame.path()), after), "")
      << "the Windows build's files against the Linux build's";
  c.check(before, after);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBuild, ::testing::ValuesIn(kCases), testing_support::CaseName());

// Ctrl-C while the question waits for a key from a pipe: "^C", status 255,
// nothing changed.
TEST(WindowsBuildBreak, CtrlCAtTheQuestionEndsWith255) {
  for (Program program : EachProgram()) {
    SCOPED_TRACE(program->name);
    TempDir game;
    LayInstallation(game);
    const Tree before = ReadTree(game.path());
    PipedProcess run(OptionsFor(Build::kWindows, program, game, Session{}));
    ASSERT_TRUE(run.WaitFor("(Y/[N])", 30000));
    run.Signal(SIGINT);
    const RunResult result = run.Finish();
    EXPECT_EQ(result.exitCode, 255) << result.output;
    EXPECT_NE(result.output.find("(Y/[N])^C\n"), std::string::npos) << result.output;
    EXPECT_EQ(Differences(before, ReadTree(game.path())), "");
  }
}

// The input ends before the question is answered: no operator's No. The
// Windows build says so in the line the Linux build's tests expect, with
// the status of its own; an N or an Enter is still an answer.
TEST(WindowsBuildNoAnswer, EndOfInputBeforeTheAnswerSaysToUseYes) {
  struct Input {
    Session session;
    int exitCode;
  };
  using testing_support::kNoAnswerStatus;
  const Input inputs[] = {{{"", true, {}, {}}, kNoAnswerStatus},
                          {{"q", false, {}, {}}, kNoAnswerStatus},
                          {{"n", false, {}, {}}, 0},
                          {{"\n", false, {}, {}}, 0}};
  for (Program program : EachProgram()) {
    const std::string line = testing_support::NoAnswerLine(program->name);
    for (const Input& input : inputs) {
      SCOPED_TRACE(program->name + " keys \"" + input.session.keys + "\"");
      TempDir game;
      LayInstallation(game);
      const RunResult windows = RunBuild(Build::kWindows, program, game, input.session);
      EXPECT_EQ(windows.exitCode, input.exitCode) << windows.output;
      std::string errors = windows.errors;
      std::erase(errors, '\r');
      EXPECT_EQ(errors.find(line) != std::string::npos, input.exitCode == kNoAnswerStatus) << errors;
    }
  }
}

// --check reports as the Linux build does, a value out of range and bytes
// that make no whole record included, and changes nothing; only the line of
// free space, which the two scratch directories need not share, is left out.
std::string WithoutFreeSpace(const std::string& report) {
  std::istringstream lines(report);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DATA: ", 0) != 0 || line.find(" free; ") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

TEST(WindowsBuildCheck, ReportsAsTheLinuxBuildAndChangesNothing) {
  const Session check{"", true, {}, {"--check"}};
  for (Program program : EachProgram()) {
    SCOPED_TRACE(program->name);
    TempDir windowsGame;
    TempDir linuxGame;
    for (const TempDir* game : {&windowsGame, &linuxGame}) {
      LayInstallation(*game);
      Bytes npcs = game->Read("DATA/NPCS.DAT");
      npcs[63] = 12;  // byte2 of the first record: 0.17 allows 0 to 9
      game->Write("DATA/NPCS.DAT", npcs);
      Bytes mail = game->Read("DATA/MAIL.DAT");
      mail.resize(mail.size() + 5, 0x20);
      game->Write("DATA/MAIL.DAT", mail);
    }
    const Tree before = ReadTree(windowsGame.path());
    const RunResult windows = RunBuild(Build::kWindows, program, windowsGame, check);
    const RunResult linux = RunBuild(Build::kLinux, program, linuxGame, check);
    EXPECT_EQ(windows.exitCode, 1) << windows.output;
    EXPECT_EQ(linux.exitCode, 1) << linux.output;
    EXPECT_EQ(WithoutFreeSpace(windows.output), WithoutFreeSpace(linux.output));
    EXPECT_NE(windows.output.find(" free; the temporary files need "), std::string::npos) << windows.output;
    EXPECT_EQ(Differences(before, ReadTree(windowsGame.path())), "");
  }
}

// A second copy while the first waits at its question, either program:
// refused with status 75, nothing changed; the lock file the first holds is
// gone once it has ended.
TEST(WindowsBuildTwoCopies, SecondCopyIsRefusedAndTouchesNothing) {
  for (Program second : EachProgram()) {
    SCOPED_TRACE(second->name + " second");
    TempDir game;
    LayInstallation(game);
    PipedProcess first(OptionsFor(Build::kWindows, k17, game, Session{}));
    ASSERT_TRUE(first.WaitFor("(Y/[N])", 30000));
    const Tree before = ReadTree(game.path());
    const RunResult refused = RunBuild(Build::kWindows, second, game, Session{"y ", false, {}, {}});
    EXPECT_EQ(refused.exitCode, 75) << refused.output;
    EXPECT_NE(
        refused.errors.find("The game directory is locked by another process; another conversion may be "
                            "running in it. No file was touched."),
        std::string::npos)
        << refused.errors;
    EXPECT_EQ(Differences(before, ReadTree(game.path())), "");
    first.Type("n");
    EXPECT_EQ(first.Finish().exitCode, 0);
    EXPECT_FALSE(fs::exists(game.path() + "/CONVERT.LCK")) << "the lock file ends with its copy";
  }
}

// Runs a program with its standard streams on /dev/null, so that what it
// leaves running holds none of the tests' pipes; its exit status, -1 when it
// did not end in time (it is killed then).
int RunQuietly(const std::vector<std::string>& command, int timeoutSeconds) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t streams;
  posix_spawn_file_actions_init(&streams);
  posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &streams, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&streams);
  if (spawned != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The prefix is made anew once per run of the tests, with a server that
// stays for the whole run (so that no program of Wine's own is started, and
// waited for, by a run of the converters), and stopped at the end.
class WinePrefix : public ::testing::Environment {
 public:
  void SetUp() override {
    for (Program program : EachProgram()) {
      ASSERT_TRUE(fs::exists(program->windowsPath()))
          << program->windowsPath() << " is not built (scripts/windows-build)";
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): before the test starts a process or thread
    for (const auto& [name, value] : WineEnvironment()) setenv(name.c_str(), value.c_str(), 1);
    StopServer();
    fs::remove_all(QUELMYR_WINE_PREFIX);
    fs::create_directories(QUELMYR_WINE_PREFIX);
    ASSERT_EQ(RunQuietly({QUELMYR_WINESERVER, "-p"}, 30), 0) << "the Wine server did not start";
    ASSERT_EQ(RunQuietly({QUELMYR_WINE, "wineboot", "--init"}, 180), 0)
        << "the Wine prefix could not be made";
  }

  void TearDown() override { StopServer(); }

 private:
  static void StopServer() {
    if (fs::exists(QUELMYR_WINE_PREFIX)) RunQuietly({QUELMYR_WINESERVER, "-k"}, 30);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new WinePrefix);
  return RUN_ALL_TESTS();
}
