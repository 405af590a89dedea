// What both converters do alike, because it lives in their shared code: the
// answer keys and the key pause, from a pipe and at a terminal; the colour
// and locale settings; Ctrl-C and the other signals; a stop and continue at
// the terminal; --help and --version; a closed screen; a temporary file that
// is a link; the spelling, mode and owner a converted file keeps. Each
// behaviour is one
// table over both programs; what differs between them (their screens and
// files) comes from the program's row in programs.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "expected_screens.h"
#include "gamegen.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "pty_session.h"
#include "record_layouts.h"
#include "reference_layouts.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "screen_transcript.h"
#include "temp_dir.h"
#include "terminal_checks.h"
#include "utf8_locale.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::AllEntries;
using testing_support::DecodeScreen;
using testing_support::Describe;
using testing_support::DescribeTree;
using testing_support::EndsWithReport;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PipedProcess;
using testing_support::PipedRun;
using testing_support::PlainText;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

using testing_support::PrintTo;

const Environment kForcedColours = {{"CLICOLOR_FORCE", "1"}};

// The programs, from the one list of them

using Program = const testing_support::ProgramUnderTest*;
using testing_support::ForEachProgram;

// A game the program converts: two records in each file it converts.
void WriteGame(Program program, const TempDir& game) { program->writeGame(game.path(), {}, 8); }

// Every file of that game is in its new layout, and nothing else is left in DATA.
testing::AssertionResult Converted(Program program, const TempDir& game) {
  std::vector<std::string> expected;
  for (const testing_support::ConvertedFile& file : program->files) {
    expected.push_back(file.Dat());
    if (!fs::exists(game.At(file.Path())) || fs::file_size(game.At(file.Path())) != 2 * file.newRecord) {
      return testing::AssertionFailure() << "a file not in its new layout";
    }
  }
  std::sort(expected.begin(), expected.end());
  if (game.List("DATA") != expected) return testing::AssertionFailure() << "other files in DATA";
  return testing::AssertionSuccess();
}

std::string CompleteScreen(Program program, const std::string& banner = testing_support::kBannerCp437) {
  return program->CompleteScreen(banner);
}

std::string DeclinedScreen(Program program, const std::string& banner = testing_support::kBannerCp437) {
  return program->DeclinedScreen(banner);
}

// The temporary file of the first file the program converts.
std::string FirstTemporaryFile(Program program) { return program->files.front().Temporary(); }

RunResult RunIn(Program program, const TempDir& game, const PipedRun& run) {
  return RunProgram(testing_support::OptionsFor(program->path(), game, run));
}

// ---------------------------------------------------------------------------
// The answer keys from a pipe: only Y, N and Enter answer, other keys are
// ignored, and with no answer before the end of input the default is taken,
// with a status of its own (no one answered).

struct AnswerCase {
  std::string name;
  std::string keys;
  bool closeInput;
  bool converts;
  int exitCode = 0;
  Program program = nullptr;
};

using testing_support::kNoAnswerStatus;

class PipedAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(PipedAnswers, OnlyYNAndEnterAnswer) {
  const AnswerCase& c = GetParam();
  for (const bool colours : {false, true}) {
    SCOPED_TRACE(colours ? "colours forced" : "no colours");
    TempDir game;
    WriteGame(c.program, game);
    // Declined, even a temporary file left over from an earlier run stays.
    if (!c.converts) game.Write(FirstTemporaryFile(c.program), "left over");
    const std::string before = DescribeTree(game.path());

    const RunResult run =
        RunIn(c.program, game, PipedRun{c.keys, colours ? kForcedColours : Environment{}, c.closeInput, {}});

    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    const std::string screen = c.converts ? CompleteScreen(c.program) : DeclinedScreen(c.program);
    if (colours) {
      EXPECT_EQ(DecodeScreen(run.output), screen);
    } else {
      // The same screen as with the answer key alone.
      EXPECT_EQ(run.output, PlainText(screen));
    }
    if (c.converts) {
      EXPECT_TRUE(Converted(c.program, game));
    } else {
      EXPECT_EQ(run.output.find(kKeyPause), std::string::npos);
      EXPECT_EQ(DescribeTree(game.path()), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, PipedAnswers,
                         testing::ValuesIn(ForEachProgram<AnswerCase>({
                             {"LowerCaseY", "y", false, true},
                             {"UpperCaseY", "Y", false, true},
                             {"OtherKeysBeforeY", "x1 \x1b\t\0#y"s, false, true},
                             {"KeysAfterTheAnswerGoToTheKeyPause", "ynnn", false, true},
                             {"LowerCaseN", "n", false, false},
                             {"UpperCaseN", "N", false, false},
                             {"LineFeedIsEnter", "\n", false, false},
                             {"CarriageReturnIsEnter", "\r", false, false},
                             {"LineFeedBeforeYTakesTheDefault", "\ny", false, false},
                             {"CarriageReturnBeforeYTakesTheDefault", "\ry", false, false},
                             {"OtherKeysThenEnter", "x1 \x1b\n", false, false},
                             {"OtherKeysThenN", "x1 \x1b\t\0#n"s, false, false},
                             {"NoAnswerBeforeTheEnd", "qz", false, false, kNoAnswerStatus},
                             {"EmptyInput", "", false, false, kNoAnswerStatus},
                             {"InputClosed", "", true, false, kNoAnswerStatus},
                         })),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Colours into a pipe follow the colour settings of the environment; the
// banner's line characters follow the locale.

struct ColourCase {
  std::string name;
  Environment environment;
  bool colours;
  bool utf8 = false;
  Program program = nullptr;
};

class PipedColours : public testing::TestWithParam<ColourCase> {};

TEST_P(PipedColours, FollowTheColourSettings) {
  const ColourCase& c = GetParam();
  if (c.utf8 && !testing_support::HaveUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  TempDir game;
  WriteGame(c.program, game);
  const RunResult run = RunIn(c.program, game, PipedRun{"y", c.environment, false, {}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string screen = CompleteScreen(c.program, testing_support::Banner(c.utf8));
  EXPECT_EQ(run.output.find('\xC4') == std::string::npos, c.utf8);
  if (c.colours) {
    EXPECT_EQ(DecodeScreen(run.output), screen);
  } else {
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape byte in:\n" << run.output;
    EXPECT_EQ(run.output, PlainText(screen));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PipedColours,
    testing::ValuesIn(ForEachProgram<ColourCase>({
        {"NothingSetIntoAPipe", {}, false},
        {"NoColor", {{"NO_COLOR", "1"}}, false},
        {"NoColorBeatsForcing", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}, {"FORCE_COLOR", "1"}}, false},
        {"CliColorForceZero", {{"CLICOLOR_FORCE", "0"}}, false},
        {"DumbTerminal", {{"TERM", "dumb"}}, false},
        {"ForceColor", {{"FORCE_COLOR", "1"}}, true},
        {"CliColorForceOnADumbTerminal", {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, true},
        {"EmptyNoColorDoesNotCount", {{"NO_COLOR", ""}, {"CLICOLOR_FORCE", "1"}}, true},
        {"ForcedInAUtf8Locale", {{"CLICOLOR_FORCE", "1"}, {"LC_ALL", "C.UTF-8"}}, true, true},
        {"Utf8LocaleIntoAPipe", {{"LC_ALL", "C.UTF-8"}}, false, true},
    })),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// --help and --version print a short text and touch nothing.

struct OptionCase {
  std::string name;
  const char* option;
  Program program = nullptr;
};

class ShortTexts : public testing::TestWithParam<OptionCase> {};

TEST_P(ShortTexts, PrintAShortTextAndTouchNothing) {
  const OptionCase& c = GetParam();
  TempDir game;
  WriteGame(c.program, game);
  const std::string before = DescribeTree(game.path());
  const RunResult run = RunIn(c.program, game, PipedRun{"y\n", {}, false, {c.option}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(c.program->name), std::string::npos) << run.output;
  // A text of two screens at the most, never the run's screen.
  EXPECT_LE(std::count(run.output.begin(), run.output.end(), '\n'), 48) << run.output;
  EXPECT_EQ(run.output.find(kQuestion), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Options, ShortTexts,
                         testing::ValuesIn(ForEachProgram<OptionCase>({{"Help", "--help"},
                                                                       {"Version", "--version"}})),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Output into a pipe that nobody reads: the failed console write ends the
// program with code 101 instead of killing it silently, and nothing is
// converted.

class ClosedScreen : public testing::TestWithParam<Program> {};

TEST_P(ClosedScreen, EndsWithError101) {
  TempDir game;
  WriteGame(GetParam(), game);
  const std::string before = DescribeTree(game.path());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  const std::string program = GetParam()->path();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    if (chdir(game.path().c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  pid_t got = 0;
  for (int i = 0; i < 1000 && got == 0; ++i) {
    got = waitpid(child, &status, WNOHANG);
    if (got == 0) usleep(10000);
  }
  if (got == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << program << " did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedScreen, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

// ---------------------------------------------------------------------------
// Signals while the program waits on piped input: Ctrl-Break shows "^C" and
// ends with 255, at the key pause only after the finished conversion; the
// termination signals end it as the signal would.

struct PipedSignalCase {
  std::string name;
  int signal;
  bool atKeyPause;  // else at the question
  Program program = nullptr;
};

class PipedSignals : public testing::TestWithParam<PipedSignalCase> {};

TEST_P(PipedSignals, EndTheProgramAsTheyShould) {
  const PipedSignalCase& c = GetParam();
  TempDir game;
  WriteGame(c.program, game);
  const std::string before = DescribeTree(game.path());
  PipedProcess run(testing_support::OptionsFor(c.program->path(), game, PipedRun{}));
  ASSERT_TRUE(run.WaitFor(kQuestion));
  if (c.atKeyPause) {
    run.Type("y");
    ASSERT_TRUE(run.WaitFor(kKeyPause));
  }
  run.Signal(c.signal);
  const RunResult result = run.Finish();
  if (c.signal == SIGINT) {
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(result.output.ends_with((c.atKeyPause ? kKeyPause : kQuestion) + "^C\n")) << result.output;
  } else {
    EXPECT_EQ(result.signal, c.signal);
  }
  if (c.atKeyPause) {
    EXPECT_TRUE(Converted(c.program, game));
  } else {
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, PipedSignals,
                         testing::ValuesIn(ForEachProgram<PipedSignalCase>({
                             {"BreakAtTheQuestion", SIGINT, false},
                             {"BreakAtTheKeyPause", SIGINT, true},
                             {"SigtermAtTheQuestion", SIGTERM, false},
                             {"SighupAtTheQuestion", SIGHUP, false},
                             {"SigquitAtTheQuestion", SIGQUIT, false},
                         })),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// A temporary file that is a link is refused, and nothing behind it is
// written: convert16 stops with error 5, convert17 shows the refused create
// as the first alert on the progress line and closes with the warning.

enum class LinkTarget { kFileElsewhere, kMissingNameElsewhere, kItsOldFile };

struct LinkCase {
  std::string name;
  Program program;
  const char* tmp;  // the link, below the game directory
  LinkTarget target;
  std::string alert = "";  // convert17: the line on standard error that names the link
};

const std::string kKingLinkLine = "DATA\\KING.TMP: a link left by an earlier run";
const std::string kUsersLinkLine = "DATA\\USERS.TMP: a link left by an earlier run";

class TemporaryLink : public testing::TestWithParam<LinkCase> {};

TEST_P(TemporaryLink, IsRefusedAndNothingBehindItIsWritten) {
  const LinkCase& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  c.program->writeGame(game.path(), {}, 3);
  const std::string tmp = c.tmp;
  const std::string old = tmp.substr(0, tmp.size() - 3) + "DAT";
  if (c.target == LinkTarget::kFileElsewhere) elsewhere.Write("precious.dat", "the operator's own file");
  fs::create_symlink(
      c.target == LinkTarget::kItsOldFile ? fs::path(old).filename().string() : elsewhere.At("precious.dat"),
      game.At(tmp));
  const std::string gameBefore = DescribeTree(game.path());
  const std::string elsewhereBefore = DescribeTree(elsewhere.path());
  const std::string oldBefore = Describe(game.At(old));
  const std::string linkBefore = Describe(game.At(tmp));

  const RunResult run = RunIn(c.program, game, PipedRun{"y", {}, false, {}});

  EXPECT_EQ(DescribeTree(elsewhere.path()), elsewhereBefore);
  EXPECT_EQ(Describe(game.At(old)), oldBefore);
  EXPECT_EQ(Describe(game.At(tmp)), linkBefore);
  if (c.program->onFailure == testing_support::ProgramUnderTest::OnFailure::kRuntimeError) {
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_TRUE(EndsWithReport(run.output, "005"));
    // The stale files as they were too: the cleanup did not run.
    EXPECT_EQ(DescribeTree(game.path()), gameBefore);
  } else {
    // Found before the first change: the warning, and no file converted.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find(c.alert), std::string::npos) << run.errors;
    expected_screens::Screen warning;
    expected_screens::convert17::Warning(warning);
    EXPECT_TRUE(run.output.ends_with(PlainText(warning.str()))) << run.output;
    EXPECT_EQ(DescribeTree(game.path()), gameBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, TemporaryLink,
    testing::Values(LinkCase{"Convert16ToAFileElsewhere", &testing_support::Convert16(), "DATA/MAIL.TMP",
                             LinkTarget::kFileElsewhere},
                    LinkCase{"Convert16ToANameElsewhereThatDoesNotExist", &testing_support::Convert16(),
                             "DATA/MAIL.TMP", LinkTarget::kMissingNameElsewhere},
                    LinkCase{"Convert16ToTheMailFileItself", &testing_support::Convert16(), "DATA/MAIL.TMP",
                             LinkTarget::kItsOldFile},
                    LinkCase{"Convert17KingTemporaryFileToAFileElsewhere", &testing_support::Convert17(),
                             "DATA/KING.TMP", LinkTarget::kFileElsewhere, kKingLinkLine},
                    LinkCase{"Convert17KingTemporaryFileToTheKingFile", &testing_support::Convert17(),
                             "DATA/KING.TMP", LinkTarget::kItsOldFile, kKingLinkLine},
                    LinkCase{"Convert17UsersTemporaryFileToAFileElsewhere", &testing_support::Convert17(),
                             "DATA/USERS.TMP", LinkTarget::kFileElsewhere, kUsersLinkLine},
                    LinkCase{"Convert17UsersTemporaryFileToANameElsewhereThatDoesNotExist",
                             &testing_support::Convert17(), "DATA/USERS.TMP",
                             LinkTarget::kMissingNameElsewhere, kUsersLinkLine},
                    LinkCase{"Convert17UsersTemporaryFileToTheUsersFile", &testing_support::Convert17(),
                             "DATA/USERS.TMP", LinkTarget::kItsOldFile, kUsersLinkLine}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// At a terminal

using testing_support::AnswerYes;
using testing_support::BannerSeen;
using testing_support::DecodedScreen;
using testing_support::KeyModeOn;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::SeenAfter;
using testing_support::WithoutCarriageReturns;

PtyOptions At(Program program, const TempDir& game, const Environment& environment = {}) {
  PtyOptions options;
  options.program = program->path();
  options.directory = game.path();
  options.environment = environment;
  return options;
}

// One key press answers, without Enter and without echo; the typed keys
// appear nowhere, a declined run waits for no key, and the files are
// converted before the key pause.
struct KeyCase {
  std::string name;
  std::string key;
  bool converts;
  Program program = nullptr;
};

class TerminalAnswers : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalAnswers, OneKeyWithoutEnterDecides) {
  const KeyCase& c = GetParam();
  TempDir game;
  WriteGame(c.program, game);
  const std::string before = DescribeTree(game.path());
  PtySession session(At(c.program, game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  // While the program waits for the key: single keys, no echo, line ends
  // still shown as line ends.
  EXPECT_TRUE(KeyModeOn(session.TerminalMode()));
  ASSERT_TRUE(session.Send(c.key));
  if (c.converts) {
    ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
    EXPECT_TRUE(Converted(c.program, game));
    EXPECT_TRUE(KeyModeOn(session.TerminalMode()));
    ASSERT_TRUE(session.Send("q"));
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  // Colours on a terminal without being asked for, all on black from the
  // first clear on.
  if (c.converts) {
    EXPECT_EQ(DecodedScreen(session), CompleteScreen(c.program, BannerSeen()));
  } else {
    EXPECT_EQ(DecodedScreen(session), DeclinedScreen(c.program, BannerSeen()));
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalAnswers,
                         testing::ValuesIn(ForEachProgram<KeyCase>({
                             {"LowerCaseY", "y", true},
                             {"UpperCaseY", "Y", true},
                             {"LowerCaseN", "n", false},
                             {"UpperCaseN", "N", false},
                             {"EnterAsCarriageReturnTakesTheDefault", "\r", false},
                             {"EnterAsLineFeedTakesTheDefault", "\n", false},
                         })),
                         testing_support::CaseName());

// Keys that answer nothing leave the screen exactly as it is, and the run
// then goes on, byte for byte, as a run with the answer key alone.
class TerminalIgnoredKeys : public testing::TestWithParam<Program> {};

TEST_P(TerminalIgnoredKeys, ChangeNothingOnTheScreen) {
  const Program program = GetParam();
  std::string reference;
  {
    TempDir game;
    WriteGame(program, game);
    PtySession session(At(program, game));
    ASSERT_TRUE(AnswerYes(session)) << session.Output();
    ASSERT_TRUE(session.Send("q"));
    ASSERT_TRUE(session.WaitForExit().has_value());
    reference = session.Output();
  }

  TempDir game;
  WriteGame(program, game);
  const std::string before = DescribeTree(game.path());
  PtySession session(At(program, game));
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  session.ReadUntilQuiet(100);
  const std::string atQuestion = session.Output();
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"Up", "\x1b[A"},      {"Down", "\x1b[B"},  {"Left", "\x1b[D"}, {"Right", "\x1b[C"}, {"Home", "\x1b[H"},
      {"End", "\x1b[F"},     {"PgUp", "\x1b[5~"}, {"Del", "\x1b[3~"}, {"F1", "\x1bOP"},    {"F5", "\x1b[15~"},
      {"F10", "\x1b[21~"},   {"digit 0", "0"},    {"digit 1", "1"},   {"digit 9", "9"},    {"letter a", "a"},
      {"letter Q", "Q"},     {"letter x", "x"},   {"letter z", "z"},  {"space", " "},      {"tab", "\t"},
      {"backspace", "\x7f"}, {"Ctrl-A", "\x01"},
  };
  for (const auto& [name, bytes] : keys) {
    ASSERT_TRUE(session.Send(bytes)) << name;
    session.ReadUntilQuiet(60);
    ASSERT_EQ(session.Output(), atQuestion) << name << " changed the screen";
  }
  // Escape alone: told from the start of a sequence by a short wait.
  ASSERT_TRUE(session.Send("\x1b"));
  session.ReadUntilQuiet(400);
  ASSERT_EQ(session.Output(), atQuestion) << "Escape changed the screen";
  EXPECT_EQ(DescribeTree(game.path()), before);
  EXPECT_TRUE(KeyModeOn(session.TerminalMode()));

  ASSERT_TRUE(session.Send("y"));
  if (!session.WaitFor(" Yes", 2000)) {
    // Read late, the Escape and the "y" made one Alt key, which is dropped.
    ASSERT_TRUE(session.Send("y"));
  }
  ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(session.Output(), reference);
  EXPECT_EQ(DecodedScreen(session), CompleteScreen(program, BannerSeen()));
  EXPECT_TRUE(Converted(program, game));
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalIgnoredKeys, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

// The key pause returns on any single key, without echo.
class TerminalKeyPause : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyPause, ReturnsOnAnySingleKeyWithoutEcho) {
  const KeyCase& c = GetParam();
  TempDir game;
  WriteGame(c.program, game);
  PtySession session(At(c.program, game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send(c.key));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "the key did not end the pause:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(SeenAfter(session, kKeyPause), "\n");
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyPause,
                         testing::ValuesIn(ForEachProgram<KeyCase>({
                             {"LowerCaseLetter", "n", true},
                             {"UpperCaseLetter", "Y", true},
                             {"Space", " ", true},
                             {"EnterAsCarriageReturn", "\r", true},
                             {"EnterAsLineFeed", "\n", true},
                             {"Digit", "7", true},
                             {"ArrowUp", "\x1b[A", true},
                             {"ArrowDown", "\x1b[B", true},
                             {"FunctionKeyF1", "\x1bOP", true},
                             {"FunctionKeyF2", "\x1bOQ", true},
                             {"FunctionKeyF10", "\x1b[21~", true},
                             {"Escape", "\x1b", true},
                         })),
                         testing_support::CaseName());

// Ctrl-C shows "^C" and ends with 255; at the question nothing is touched,
// at the key pause the conversion is already done, and a line says which.
struct BreakCase {
  std::string name;
  bool atKeyPause;  // else at the question
  Program program = nullptr;
};

class TerminalBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(TerminalBreak, ShowsCaretCAndEndsWith255) {
  const BreakCase& c = GetParam();
  TempDir game;
  WriteGame(c.program, game);
  const std::string before = DescribeTree(game.path());
  PtySession session(At(c.program, game));
  if (c.atKeyPause) {
    ASSERT_TRUE(AnswerYes(session)) << session.Output();
  } else {
    ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  }
  ASSERT_TRUE(session.Send("\x03"));  // the terminal makes it SIGINT
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 255);
  EXPECT_EQ(end->signal, 0);
  // The terminal echoes nothing in key mode: the "^C" is the program's. The
  // line after it (standard error shares the terminal) says what was done.
  const std::string done =
      testing_support::RunProgressText(c.atKeyPause ? c.program->DosPaths() : std::vector<std::string>{}, {});
  EXPECT_EQ(SeenAfter(session, c.atKeyPause ? kKeyPause : kQuestion),
            "^C\n" + c.program->name + ": ended by Ctrl-Break: " + done + ".\n");
  if (c.atKeyPause) {
    EXPECT_TRUE(Converted(c.program, game));
  } else {
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Places, TerminalBreak,
                         testing::ValuesIn(ForEachProgram<BreakCase>({{"AtTheQuestion", false},
                                                                      {"AtTheKeyPause", true}})),
                         testing_support::CaseName());

// Colours and the banner's characters at a terminal, as the environment
// asks. The banner's code page 437 line characters are seen as lines in
// every locale: as U+2500 in a UTF-8 locale, from the terminal's
// line-drawing set in any other. Only a terminal without colours, which gets
// no escape sequence at all, gets the code page 437 byte itself.
class TerminalScreen : public testing::TestWithParam<ColourCase> {};

TEST_P(TerminalScreen, FollowsTheColourAndLocaleSettings) {
  const ColourCase& c = GetParam();
  if (c.utf8 && !testing_support::HaveUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  TempDir game;
  WriteGame(c.program, game);
  PtySession session(At(c.program, game, c.environment));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  const std::string& output = session.Output();
  if (c.colours) {
    EXPECT_EQ(DecodedScreen(session), CompleteScreen(c.program, BannerSeen()));
  } else {
    // Without colours not one escape sequence: no colour, no reset, no
    // screen clearing, and no line-drawing set either.
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(WithoutCarriageReturns(output),
              PlainText(CompleteScreen(c.program, testing_support::Banner(c.utf8))));
  }
  EXPECT_EQ(output.find(testing_support::kBannerLineDrawing) != std::string::npos, c.colours && !c.utf8);
  EXPECT_EQ(output.find(testing_support::Banner(true)) != std::string::npos, c.utf8);
  EXPECT_EQ(output.find(testing_support::kBannerCp437) != std::string::npos, !c.colours && !c.utf8);
  EXPECT_EQ(output.find('\xC4') != std::string::npos, !c.colours && !c.utf8);
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TerminalScreen,
    testing::ValuesIn(ForEachProgram<ColourCase>({
        {"TerminalInTheCLocale", {}, true},
        {"TerminalInTheCLocaleFromLang", {{"LC_ALL", ""}, {"LANG", "C"}}, true},
        {"DumbTerminal", {{"TERM", "dumb"}}, false},
        {"NoColor", {{"NO_COLOR", "1"}}, false},
        {"NoColorBeatsCliColorForce", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, false},
        {"NoColorBeatsForceColor", {{"NO_COLOR", "1"}, {"FORCE_COLOR", "1"}}, false},
        {"EmptyNoColorDoesNotCount", {{"NO_COLOR", ""}}, true},
        {"CliColorForceZeroAtATerminal", {{"CLICOLOR_FORCE", "0"}}, true},
        {"ForceColorOnADumbTerminal", {{"TERM", "dumb"}, {"FORCE_COLOR", "1"}}, true},
        {"CliColorForceOnADumbTerminal", {{"TERM", "dumb"}, {"CLICOLOR_FORCE", "1"}}, true},
        {"Utf8LocaleFromLcAll", {{"LC_ALL", "C.UTF-8"}}, true, true},
        {"Utf8LocaleFromLang", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true, true},
        {"Utf8LocaleFromLcCtype", {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, true, true},
        {"Utf8LocaleWithoutColours", {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}}, false, true},
        {"Utf8LocaleOnADumbTerminal", {{"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}}, false, true},
    })),
    testing_support::CaseName());

// Stopped at the key pause (Ctrl-Z), the program gives the terminal its own
// colours and mode back for the shell; continued, it shows its colours and
// reads single keys again. Under the test's terminal the program's process
// group has no shell to stop it for, so it goes on at once, as after "fg".
class TerminalStop : public testing::TestWithParam<Program> {};

TEST_P(TerminalStop, GivesTheShellItsColoursAndContinuingTakesTheScreenBack) {
  const Program program = GetParam();
  TempDir game;
  WriteGame(program, game);
  PtySession session(At(program, game));
  ASSERT_TRUE(AnswerYes(session)) << session.Output();
  const std::size_t atPause = session.Output().size();
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitFor("\x1b[0m", 20000, atPause)) << session.Output();
  EXPECT_EQ(testing_support::RenditionAfter(WithoutCarriageReturns(session.Output())), "{-}");
  // The program goes on (the stop of an orphaned process group is
  // discarded) and takes the terminal back for single keys; the key comes
  // once it has, or the terminal would echo it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!KeyModeOn(session.TerminalMode()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(KeyModeOn(session.TerminalMode())) << "the terminal was not taken back";
  ASSERT_TRUE(session.Send("q"));
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "the key did not end the pause:\n" << session.Output();
  EXPECT_EQ(end->exitCode, 0);
  EXPECT_EQ(DecodedScreen(session), CompleteScreen(program, BannerSeen()));
  // Reset at the stop; the line end after the key is in the key pause's
  // colour on black again (convert16's white, convert17's green).
  const std::string& colour = program->keyPauseSgr;
  const std::string after = WithoutCarriageReturns(session.Output().substr(atPause));
  EXPECT_EQ(after, "\x1b(B\x1b[0m\x1b[25;" + colour + ";40m\n\x1b(B\x1b[0m") << after;
  EXPECT_TRUE(Restored(session));
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalStop, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

// ---------------------------------------------------------------------------
// The converted files take the old ones' place as they were: the host
// spelling of the directory and of each name (DOS names ignore case), the
// permission bits, the owner and the group.

enum class Spelling { kLower, kMixed, kDos, kLowerNameDosExtension };

// `name` ("MAIL.DAT", "DATA") as the installation spells it.
std::string Spelled(Spelling spelling, std::string name) {
  const std::size_t dot = name.find('.');
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool first = i == 0 || i == dot + 1;
    const bool lower = spelling == Spelling::kLower || (spelling == Spelling::kMixed && !first) ||
                       (spelling == Spelling::kLowerNameDosExtension && i < dot);
    if (lower) name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

struct HostFileCase {
  std::string name;
  Spelling directory;
  Spelling files;
  mode_t mode;
  uid_t owner;
  gid_t group;
  Program program = nullptr;
};

class HostFiles : public testing::TestWithParam<HostFileCase> {};

TEST_P(HostFiles, KeepSpellingModeAndOwner) {
  const HostFileCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "giving files another owner needs root";
  TempDir game;
  WriteGame(c.program, game);
  const std::vector<std::string> names = c.program->FileNames();
  reference::GameFiles old;
  for (const std::string& name : names) old.Of(name) = game.Read("DATA/" + name + ".DAT");
  // The old releases' stale files are erased by convert16's cleanup; none
  // is left to spell.
  const std::string directory = Spelled(c.directory, "DATA");
  fs::rename(game.At("DATA"), game.At("spelled"));
  fs::rename(game.At("spelled"), game.At(directory));
  std::vector<std::string> entries{directory + "/"};
  for (const std::string& name : names) {
    const std::string relative = directory + "/" + Spelled(c.files, name + ".DAT");
    fs::rename(game.At(directory + "/" + name + ".DAT"), game.At(relative));
    ASSERT_EQ(chown(game.At(relative).c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(game.At(relative).c_str(), c.mode), 0);
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());

  const RunResult run = RunIn(c.program, game, PipedRun{"y", {}, false, {}});

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, PlainText(CompleteScreen(c.program)));
  EXPECT_EQ(AllEntries(game.path()), entries);
  const reference::GameFiles expected = c.program->ConvertedFrom(old);
  for (const std::string& name : names) {
    const std::string relative = directory + "/" + Spelled(c.files, name + ".DAT");
    const reference::Bytes now = game.Read(relative);
    EXPECT_TRUE(name == "MAIL" ? reference::SameMailIgnoringStamps(now, expected.Of(name))
                               : now == expected.Of(name))
        << relative << " is not the conversion of the old file";
    struct stat info {};
    ASSERT_EQ(lstat(game.At(relative).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << relative << " " << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(info.st_uid, c.owner) << relative;
    EXPECT_EQ(info.st_gid, c.group) << relative;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, HostFiles,
    testing::ValuesIn(ForEachProgram<HostFileCase>({
        {"LowerCase", Spelling::kLower, Spelling::kLower, 0640, 1234, 2345},
        {"MixedCase", Spelling::kMixed, Spelling::kMixed, 0604, 4321, 4321},
        {"DosSpellingOwnedByAGameAccount", Spelling::kDos, Spelling::kDos, 0600, 1234, 1234},
        {"DosDirectoryLowerNames", Spelling::kDos, Spelling::kLowerNameDosExtension, 0664, 0, 2345},
    })),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// With the input left open: a declined run ends at once, with no key pause;
// a complete run waits for a key after its closing message, its files
// already converted, and the key ends it.

class OpenInput : public testing::TestWithParam<Program> {};

TEST_P(OpenInput, DeclinedRunEndsAtOnceCompleteRunWaitsForAKey) {
  const Program program = GetParam();
  {
    TempDir game;
    WriteGame(program, game);
    const std::string before = DescribeTree(game.path());
    PipedProcess run(testing_support::OptionsFor(program->path(), game, PipedRun{}));
    ASSERT_TRUE(run.WaitFor(kQuestion));
    run.Type("n");
    const RunResult declined = run.Finish();  // at most 10 s; kills a program that waits
    EXPECT_EQ(declined.signal, 0);
    EXPECT_EQ(declined.exitCode, 0) << declined.output;
    EXPECT_EQ(declined.output, PlainText(DeclinedScreen(program)));
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
  {
    TempDir game;
    WriteGame(program, game);
    PipedProcess run(testing_support::OptionsFor(program->path(), game, PipedRun{}));
    ASSERT_TRUE(run.WaitFor(kQuestion));
    run.Type("y");
    ASSERT_TRUE(run.WaitFor(kKeyPause));
    EXPECT_TRUE(Converted(program, game)) << "the files are converted before the key pause";
    run.Type(" ");
    const RunResult complete = run.Finish();
    EXPECT_EQ(complete.exitCode, 0) << complete.output;
    EXPECT_EQ(complete.output, PlainText(CompleteScreen(program)));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OpenInput, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

}  // namespace
