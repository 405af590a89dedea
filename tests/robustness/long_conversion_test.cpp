// A file whose conversion takes more than a second shows how far it is on a
// terminal, right after its progress line, drawn in place and gone before
// its " DONE", so that the screen left at the end is today's. Never into a
// pipe or on a terminal without cursor moves (TERM=dumb). The test-only
// builds make the conversion long: they stop themselves at reads of the
// first file, and the test lets them go on after a while.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "converter_screen.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "pty_session.h"
#include "robustness_support.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "stopping_run.h"
#include "temp_dir.h"
#include "terminal_checks.h"

namespace {

using testing_support::BannerSeen;
using testing_support::DecodeScreen;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PlainText;
using testing_support::ProgramUnderTest;
using testing_support::PtyExit;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Restored;
using testing_support::TempDir;
using testing_support::WithoutCarriageReturns;

// Records of the first file: long enough for several looks at the clock
// after each stop.
constexpr int kRecords = 20000;

// The terminal's screen after `output` (line ends as "\n"): a backspace
// moves the cursor back on its line, and what is written then takes the
// place of what stood there; escape sequences stay where they were written.
std::string AsLeftOnScreen(std::string_view output) {
  std::string screen;
  std::vector<std::string> line;  // escape sequences and characters, one each
  std::size_t cursor = 0;         // in characters
  const auto isCharacter = [](const std::string& piece) { return piece[0] != '\x1b'; };
  // The piece that holds the character at the cursor, or the line's end.
  const auto atCursor = [&] {
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!isCharacter(line[i])) continue;
      if (column++ == cursor) return i;
    }
    return line.size();
  };
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\n') {
      for (const std::string& piece : line) screen += piece;
      screen += '\n';
      line.clear();
      cursor = 0;
    } else if (c == '\b') {
      if (cursor > 0) --cursor;
    } else if (c == '\x1b') {
      std::size_t end = i + 1;
      if (end < output.size() && output[end] == '(') {
        end += 2;
      } else {
        while (end < output.size() && !(output[end] >= '@' && output[end] <= '~' && output[end] != '['))
          ++end;
        ++end;
      }
      line.insert(line.begin() + static_cast<std::ptrdiff_t>(atCursor()),
                  std::string(output.substr(i, end - i)));
      i = end - 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !line.empty()) {
      line[atCursor() - 1] += c;  // the rest of a UTF-8 character
    } else {
      const std::size_t at = atCursor();
      if (at == line.size()) {
        line.emplace_back(1, c);
      } else {
        line[at] = std::string(1, c);
      }
      ++cursor;
    }
  }
  for (const std::string& piece : line) screen += piece;
  return screen;
}

TEST(AsLeftOnScreen, TheTerminalsBackspaces) {
  EXPECT_EQ(AsLeftOnScreen("ab 42%\b\b\b\b    \b\b\b\b DONE\nx"), "ab DONE\nx");
  EXPECT_EQ(AsLeftOnScreen("ab 42%\b\b\b\b    \b\b\b\b\x1b[92m DONE."), "ab\x1b[92m DONE.");
  EXPECT_EQ(AsLeftOnScreen("ab\b\b\b\bc"), "cb") << "never before the line's start";
  EXPECT_EQ(AsLeftOnScreen("a 4%\b\b\b\bb"), "b 4%") << "what is not written over stays";
}

// The text with the blanks at the ends of its lines dropped: a terminal
// shows them as nothing.
std::string WithoutTrailingBlanks(const std::string& text) {
  std::string kept;
  for (const char c : text) {
    if (c == '\n') {
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    }
    kept.push_back(c);
  }
  return kept;
}

// "Converting DATA\MAIL.DAT to 0.16 format...", as the screen shows it.
std::string ProgressLine(const ProgramUnderTest& program) {
  return "Converting " + program.files.front().DosPath() + " to " + program.newRelease + " format...";
}

// The two stops: a fifth and two thirds into the first file's reads.
std::string StopPlan(const ProgramUnderTest& program) {
  const std::string dat = program.files.front().Dat();
  return "read:" + dat + ":20@copy:stop;read:" + dat + ":60@copy:stop";
}

void WriteLongGame(const ProgramUnderTest& program, const std::string& directory) {
  program.writeGame(directory, {2, {{program.files.front().name, kRecords}}}, 3);
}

// The figures drawn after the progress line, in order.
std::vector<int> FiguresDrawn(const std::string& output, const ProgramUnderTest& program) {
  std::vector<int> figures;
  const std::size_t start = output.find(ProgressLine(program));
  if (start == std::string::npos) return figures;
  const std::string after = output.substr(start);
  const std::regex figure("^(\b\b\b\b)? ?([ 0-9][0-9])%");
  std::size_t at = ProgressLine(program).size();
  std::smatch match;
  while (std::regex_search(after.begin() + static_cast<std::ptrdiff_t>(at), after.end(), match, figure)) {
    figures.push_back(std::stoi(match[2].str()));
    at += static_cast<std::size_t>(match.length(0));
  }
  return figures;
}

// What the test does at the second stop, while a figure shows.
enum class AtSecondStop { kNothing, kCtrlC, kSigterm };

struct LongCase {
  std::string name;
  AtSecondStop act;
  const ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

class LongConversion : public testing::TestWithParam<LongCase> {};

TEST_P(LongConversion, ShowsHowFarItIsAndLeavesTodaysScreen) {
  const LongCase& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  TempDir game;
  WriteLongGame(program, game.path());
  const robustness::GameFiles old = robustness::ReadGameFiles(game.path());
  PtyOptions options;
  options.program = program.faultyPath();
  options.directory = game.path();
  options.environment = {{"QUELMYR_FAULTS", StopPlan(program)}};
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  ASSERT_TRUE(session.Send("y"));
  // The first stop makes the file take more than a second.
  ASSERT_TRUE(session.WaitForStop()) << session.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  session.Continue();
  ASSERT_TRUE(session.WaitForStop()) << session.Output();
  // What it wrote before the stop may still be on its way through the
  // terminal (slowly, under an emulator).
  session.ReadUntilQuiet(200);
  // At least one: a slow machine may take a second before the first stop.
  const std::size_t figuresBefore = FiguresDrawn(WithoutCarriageReturns(session.Output()), program).size();
  ASSERT_GE(figuresBefore, 1u) << "no figure after the first second:\n" << session.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  if (c.act == AtSecondStop::kCtrlC) {
    ASSERT_TRUE(session.Send("\x03"));
  }
  if (c.act == AtSecondStop::kSigterm) session.Signal(SIGTERM);
  session.Continue();
  if (c.act == AtSecondStop::kNothing) {
    ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
    ASSERT_TRUE(session.Send("q"));
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();

  const std::string output = WithoutCarriageReturns(session.Output());
  const std::string screen = DecodeScreen(AsLeftOnScreen(output));
  const std::string seen = PlainText(screen);
  EXPECT_EQ(seen.find('%'), std::string::npos) << "a figure left on the screen:\n" << seen;
  EXPECT_TRUE(Restored(session));
  const std::string progressLine = ProgressLine(program);
  switch (c.act) {
    case AtSecondStop::kNothing: {
      // Drawn anew after the second stop, each figure above the one before.
      const std::vector<int> figures = FiguresDrawn(output, program);
      ASSERT_GT(figures.size(), figuresBefore) << output;
      for (std::size_t i = 1; i < figures.size(); ++i) EXPECT_LT(figures[i - 1], figures[i]) << output;
      EXPECT_LT(figures.back(), 100);
      EXPECT_EQ(end->exitCode, 0);
      EXPECT_EQ(screen, program.CompleteScreen(BannerSeen()));
      EXPECT_EQ(robustness::DifferencesFrom(game.path(), program.ConvertedFrom(old)), "");
      break;
    }
    case AtSecondStop::kCtrlC:
      // The file is converted to its end, then "^C" where the figure began.
      EXPECT_EQ(end->exitCode, 255);
      EXPECT_TRUE(WithoutTrailingBlanks(seen).ends_with(
          progressLine + "^C\n" + program.name + ": ended by Ctrl-Break: " +
          testing_support::RunProgressText(program.DosPaths(0, 1), program.DosPaths(1)) + ".\n"))
          << seen;
      break;
    case AtSecondStop::kSigterm:
      // The run stops in the middle of the file, which stays as it was.
      EXPECT_EQ(end->signal, SIGTERM);
      EXPECT_NE(
          WithoutTrailingBlanks(seen).find(progressLine + "\n" + program.name + ": stopped by " +
                                           testing_support::StopSignalText(SIGTERM) + ": " +
                                           testing_support::RunProgressText({}, program.DosPaths()) + ".\n"),
          std::string::npos)
          << seen;
      EXPECT_EQ(robustness::DifferencesFrom(game.path(), old), "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, LongConversion,
                         testing::ValuesIn(testing_support::ForEachProgram<LongCase>({
                             {"ToTheEnd", AtSecondStop::kNothing},
                             {"CtrlCWhileAFigureShows", AtSecondStop::kCtrlC},
                             {"SigtermWhileAFigureShows", AtSecondStop::kSigterm},
                         })),
                         testing_support::CaseName());

// The same long run into a pipe, on a terminal without cursor moves, and on
// one too narrow for a figure after the progress line: not one figure, and
// every byte as the shipped program writes without the stops.
TEST(LongConversionWithoutProgress, IntoAPipeOnADumbOrNarrowTerminal) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    {
      TempDir game, reference;
      WriteLongGame(program, game.path());
      WriteLongGame(program, reference.path());
      const robustness::StoppedRun run = robustness::RunStopping(
          program.faultyPath(), game.path(), StopPlan(program), [](const std::string&, pid_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            return false;
          });
      EXPECT_EQ(run.stops, 2);
      EXPECT_EQ(run.result.exitCode, 0) << run.result.errors;
      const testing_support::RunResult plain =
          robustness::RunWith(program.path(), reference.path(), {"--yes"});
      EXPECT_EQ(run.result.output, plain.output) << "into a pipe";
    }
    struct Terminal {
      const char* name;
      const char* term;
      unsigned short columns;
    };
    // The progress line and a figure take 46 characters or more.
    for (const Terminal terminal : {Terminal{"TERM=dumb", "dumb", 80}, Terminal{"46 columns", "xterm", 46}}) {
      SCOPED_TRACE(terminal.name);
      TempDir game, reference;
      WriteLongGame(program, game.path());
      WriteLongGame(program, reference.path());
      PtyOptions options;
      options.program = program.faultyPath();
      options.directory = game.path();
      options.arguments = {"--yes"};
      options.columns = terminal.columns;
      options.environment = {{"TERM", terminal.term}, {"QUELMYR_FAULTS", StopPlan(program)}};
      PtySession session(options);
      for (int stop = 0; stop < 2; ++stop) {
        ASSERT_TRUE(session.WaitForStop()) << session.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        session.Continue();
      }
      ASSERT_TRUE(session.WaitForExit().has_value()) << session.Output();
      options.program = program.path();
      options.directory = reference.path();
      options.environment = {{"TERM", terminal.term}};
      PtySession plain(options);
      ASSERT_TRUE(plain.WaitForExit().has_value()) << plain.Output();
      EXPECT_EQ(session.Output(), plain.Output());
    }
  }
}

}  // namespace
