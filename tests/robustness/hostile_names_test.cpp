// Names that come from the game directory reach the operator's terminal
// only in their visible form: a game directory whose name holds escape
// sequences (a window title, a cursor move, a fake green "DONE!") and a
// bell, as the account that owns its parent can make it, and a game
// directory reached through a link, which the run names with the
// directory it leads to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::PrintTo;
using testing_support::ProgramNamed;
using testing_support::Programs;
using testing_support::RunResult;
using testing_support::TempDir;

// The raw name, and what the programs show of it.
const std::string kHostileName =
    "x\x1b]0;owned\a\x1b[1A\x1b[2K\x1b[32mDONE! Go ahead and test the game.\x1b[0m";
const std::string kShownName =
    "x\\x1B]0;owned\\x07\\x1B[1A\\x1B[2K\\x1B[32mDONE! Go ahead and test the game.\\x1B[0m";

// Empty when neither stream holds an escape or a bell; else the stream
// that does, for the test's message.
std::string RawControls(const RunResult& run) {
  const auto raw = [](const std::string& text) { return text.find_first_of("\x1b\a") != std::string::npos; };
  return std::string(raw(run.output) ? "raw control characters on the screen:\n" + run.output : "") +
         (raw(run.errors) ? "raw control characters on standard error:\n" + run.errors : "");
}

// The directory is no game directory (DATA is gone): the line that says so
// names it, in its visible form, in a run and in a check.
TEST(HostileNames, GameDirectoryNamedWithEscapesIsShownVisible) {
  for (const ProgramUnderTest& each : Programs()) {
    SCOPED_TRACE(each.name);
    TempDir scratch;
    const std::string game = scratch.At(kHostileName);
    ASSERT_TRUE(fs::create_directory(game));
    const std::string shown = each.name + ": there is no DATA directory in " +
                              fs::canonical(scratch.path()).string() + "/" + kShownName +
                              ": this does not look like a Quelmyr game directory.";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--yes"}, {"--check"}}) {
      SCOPED_TRACE(arguments.front());
      const RunResult run = RunWith(each.path(), game, arguments);
      EXPECT_EQ(run.exitCode, 1) << run.errors;
      EXPECT_EQ(RawControls(run), "");
      EXPECT_NE(run.errors.find(shown), std::string::npos) << run.errors;
    }
  }
}

// How the operator names the game directory, and whether that name
// reaches it through a link. "REAL" is the game directory (a name with
// escapes), "LINK" a link to it (a name with a bell), "deep" a link to
// "nest/game"; paths are below the scratch directory. `pwd` empty leaves
// the shell's directory as the test's own, which names another directory
// (a stale one).
struct NamedCase {
  const char* name;
  std::string runIn;                   // the directory the program starts in
  std::string pwd;                     // $PWD
  std::vector<std::string> arguments;  // -C DIR, below the scratch directory when absolute
  std::string named;                   // the line's name and directory, empty for no line
  std::string real;
};

class NamedThroughALink : public testing::TestWithParam<NamedCase> {};

// The links as the game's account could put them in place of the
// directory the operator knows.
TEST_P(NamedThroughALink, SaysWhichDirectoryItWorksIn) {
  const NamedCase& c = GetParam();
  // A launcher's script starts under a shell, which puts the real directory
  // in a stale $PWD: the cases of no line then say nothing of the program.
  if (const char* launcher = std::getenv("QUELMYR_TEST_LAUNCHER");
      launcher != nullptr && *launcher != '\0' && c.named.empty()) {
    GTEST_SKIP() << "the launcher's shell sets $PWD anew";
  }
  TempDir scratch;
  const std::string base = fs::canonical(scratch.path()).string();
  const auto path = [&](std::string text, bool shown) {
    const std::string real = "real" + (shown ? kShownName : kHostileName);
    const std::string link = shown ? "link\\x07" : "link\a";
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"REAL", real}, {"LINK", link}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  };
  ASSERT_TRUE(fs::create_directory(base + "/" + path("REAL", false)));
  fs::create_directory_symlink(path("REAL", false), base + "/" + path("LINK", false));
  fs::create_directory(base + "/elsewhere");
  fs::create_directories(base + "/nest/game");
  fs::create_directory_symlink("nest/game", base + "/deep");
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument.front() == '/' ? base + path(argument, false) : path(argument, false));
  }
  arguments.push_back("--check");
  Environment environment;
  if (!c.pwd.empty()) environment.push_back({"PWD", base + path(c.pwd, false)});
  const RunResult run = RunWith(ProgramNamed("convert17").path(), base + "/" + path(c.runIn, false),
                                arguments, "", environment);
  EXPECT_EQ(run.exitCode, 1) << run.errors;  // no DATA: the check's finding
  EXPECT_EQ(RawControls(run), "");
  if (c.named.empty()) {
    EXPECT_EQ(run.errors.find("working in"), std::string::npos) << run.errors;
  } else {
    const std::string line = "convert17: working in " + base + path(c.real, true) + " (" + base +
                             path(c.named, true) + " leads there through a link)\n";
    EXPECT_EQ(run.errors.find(line), 0u) << "the first line on standard error:\n" << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedThroughALink,
    testing::Values(
        NamedCase{"shell_in_the_link", "LINK", "/LINK", {}, "/LINK", "/REAL"},
        NamedCase{"shell_in_the_link_with_dots", "LINK", "//./LINK/", {}, "/LINK", "/REAL"},
        NamedCase{"relative_directory_option_with_a_stale_shell", ".", "", {"-C", "LINK"}, "", ""},
        NamedCase{"relative_directory_option_from_the_shell", ".", "/.", {"-C", "LINK"}, "/LINK", "/REAL"},
        NamedCase{"absolute_directory_option", "elsewhere", "/elsewhere", {"-C", "/LINK"}, "/LINK", "/REAL"},
        NamedCase{"absolute_directory_option_whatever_the_shell",
                  ".",
                  "/elsewhere",
                  {"-C", "/LINK/."},
                  "/LINK",
                  "/REAL"},
        NamedCase{"shell_in_the_directory_itself", "REAL", "/REAL", {}, "", ""},
        NamedCase{"stale_shell_directory", "LINK", "/elsewhere", {}, "", ""},
        NamedCase{
            "dot_dot_that_leads_where_the_shell_reads_it", "elsewhere", "/LINK/../elsewhere", {}, "", ""},
        NamedCase{"dot_dot_after_a_link_into_a_deeper_directory",
                  ".",
                  "/.",
                  {"-C", "deep/.."},
                  "/deep/..",
                  "/nest"}),
    testing_support::CaseName());

}  // namespace
