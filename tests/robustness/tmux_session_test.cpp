// Both programs in tmux, as an operator runs them from a shell over ssh with
// LANG=C: a real interactive bash in a tmux pane, keys typed with send-keys,
// the screen read back with its colours by capture-pane -e. The closing
// lines and the key pause are on the DOS screen's black, the rule is drawn
// from the terminal's line-drawing set, and what the shell writes after the
// program (also while it is stopped with Ctrl-Z) is in the terminal's own
// colours. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "converter_screen.h"
#include "expected_screens.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "run_program.h"
#include "screen_transcript.h"
#include "temp_dir.h"

namespace {

using testing_support::BannerSeen;
using testing_support::DecodeScreen;
using testing_support::kKeyPause;
using testing_support::kQuestion;
using testing_support::PlainText;
using testing_support::TempDir;

// The shell's prompt, as capture-pane shows it (without its space).
const std::string kPrompt = "shell$";

// One tmux server of the test's own, on a socket in a scratch directory,
// with one session running an interactive bash in the game directory.
// Ended, with everything in it, when the test ends.
class TmuxPane {
 public:
  TmuxPane(const std::string& tmux, const std::string& socketDirectory, const std::string& game)
      : tmux_(tmux), socket_(socketDirectory + "/tmux.sock") {
    // The server takes this environment as the pane's: LANG=C and nothing
    // else of locale or colour, the built programs on PATH. The shell that
    // tmux starts the command with would not pass the prompt on.
    std::string programs;
    for (const testing_support::ProgramUnderTest& program : testing_support::Programs()) {
      programs +=
          (programs.empty() ? "" : ":") + std::filesystem::path(program.path()).parent_path().string();
    }
    const char* path = std::getenv("PATH");
    environment_ = {{"LC_ALL", ""},
                    {"LANG", "C"},
                    {"TMUX", ""},
                    {"PATH", programs + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
    started_ = Run({"new-session", "-d", "-s", "q", "-x", "80", "-y", "30", "-c", game,
                    "env PS1='shell$ ' bash --norc --noprofile"})
                   .exitCode == 0;
  }
  ~TmuxPane() { Run({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }

  // Types text as it is, or a key by its tmux name ("Enter", "C-z").
  void Type(const std::string& text) { Run({"send-keys", "-t", "q", "-l", text}); }
  void Key(const std::string& name) { Run({"send-keys", "-t", "q", name}); }

  // The pane as capture-pane -e gives it, the cells of the line-drawing set
  // (between SO and SI) turned into the sequences that select it, and
  // decoded as the screen transcript.
  std::string Screen() {
    std::string captured = Run({"capture-pane", "-p", "-e", "-t", "q"}).output;
    std::string sequences;
    for (char c : captured) {
      if (c == '\x0e')
        sequences += "\x1b(0";
      else if (c == '\x0f')
        sequences += "\x1b(B";
      else
        sequences.push_back(c);
    }
    return DecodeScreen(sequences);
  }

  // Waits until `text` appears after `from` on the pane's screen; false at
  // the deadline.
  bool WaitFor(const std::string& text, const std::string& from = "") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      const std::string seen = PlainText(Screen());
      const std::size_t start = from.empty() ? 0 : seen.rfind(from);
      if (start != std::string::npos && seen.find(text, start) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Waits until the pane's terminal reads single keys (the program's key
  // mode); false at the deadline.
  bool WaitForKeyMode() {
    const std::string tty = Run({"display-message", "-p", "-t", "q", "#{pane_tty}"}).output;
    const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool keyMode = false;
    do {
      termios mode{};
      keyMode = tcgetattr(fd, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
      if (!keyMode) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!keyMode && std::chrono::steady_clock::now() < deadline);
    close(fd);
    return keyMode;
  }

 private:
  testing_support::RunResult Run(std::vector<std::string> arguments) {
    testing_support::RunOptions options;
    options.program = tmux_;
    options.arguments = {"-S", socket_, "-f", "/dev/null"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment_;
    options.closeInput = true;
    options.timeoutSeconds = 20;
    return testing_support::RunProgram(options);
  }

  std::string tmux_;
  std::string socket_;
  std::vector<std::pair<std::string, std::string>> environment_;
  bool started_ = false;
};

// The colour mark in effect at the last place where `text` appears in a
// transcript.
std::string MarkAt(const std::string& transcript, const std::string& text) {
  const std::size_t at = transcript.rfind(text);
  if (at == std::string::npos) return "(no \"" + text + "\" on the screen)";
  std::string mark = "(no mark)";
  for (std::size_t open = transcript.find('{'); open < at; open = transcript.find('{', open + 1)) {
    const std::size_t close = transcript.find('}', open);
    if (close == std::string::npos || close > at) break;
    const std::string found = transcript.substr(open, close - open + 1);
    if (found.rfind("{clear", 0) != 0) mark = found;
  }
  return mark;
}

struct TmuxCase {
  const char* name;
  const testing_support::ProgramUnderTest* program;
  std::string closingLine;  // a line of the closing message
  std::string closingMark;  // its colour, on black
  std::string pauseMark;    // the key pause's colour, on black
};

using testing_support::PrintTo;

class ProgramInTmux : public testing::TestWithParam<TmuxCase> {};

TEST_P(ProgramInTmux, DrawsOnBlackAndLeavesTheShellItsColours) {
  const TmuxCase& c = GetParam();
  const std::string tmux = robustness::FindProgram("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (scripts/packages.sh installs it)";
  if (robustness::FindProgram("bash").empty()) GTEST_SKIP() << "bash is not installed";
  TempDir scratch;
  const std::string game = scratch.At("game");
  c.program->writeGame(game, {3, {{"USERS", 2}, {"NPCS", 2}, {"KING", 1}}}, 15);
  TmuxPane pane(tmux, scratch.path(), game);
  ASSERT_TRUE(pane.started()) << "tmux did not start";
  ASSERT_TRUE(pane.WaitFor(kPrompt)) << pane.Screen();

  pane.Type(c.program->name);
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor(kQuestion)) << pane.Screen();
  // The rule under LANG=C: cells of the line-drawing set, seen as lines.
  const std::string question = pane.Screen();
  EXPECT_NE(question.find("{13}" + BannerSeen()), std::string::npos) << question;
  pane.Type("y");
  ASSERT_TRUE(pane.WaitFor(kKeyPause)) << pane.Screen();
  const std::string closing = pane.Screen();
  EXPECT_EQ(MarkAt(closing, c.closingLine), c.closingMark) << closing;
  EXPECT_EQ(MarkAt(closing, kKeyPause), c.pauseMark) << closing;

  // Ctrl-Z at the key pause: the shell's report and prompt in its own colours.
  pane.Key("C-z");
  ASSERT_TRUE(pane.WaitFor("Stopped", kKeyPause)) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor(kPrompt, "Stopped")) << pane.Screen();
  const std::string stopped = pane.Screen();
  EXPECT_EQ(MarkAt(stopped, "Stopped"), "{-}") << stopped;
  EXPECT_EQ(MarkAt(stopped, kPrompt), "{-}") << stopped;

  // Continued in the foreground, it reads one key again, then ends; the
  // shell's text after it is in the terminal's own colours.
  pane.Type("fg");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor(c.program->name, "fg")) << pane.Screen();
  ASSERT_TRUE(pane.WaitForKeyMode()) << "no single keys after fg:\n" << pane.Screen();
  pane.Type("q");
  pane.Type("echo shell-after-$?");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor("shell-after-0\n")) << pane.Screen();
  const std::string after = pane.Screen();
  EXPECT_EQ(MarkAt(after, "shell-after-0"), "{-}") << after;
  EXPECT_EQ(MarkAt(after, kPrompt), "{-}") << after;
  EXPECT_EQ(MarkAt(after, c.closingLine), c.closingMark) << after;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramInTmux,
                         testing::Values(TmuxCase{"Convert16", &testing_support::Convert16(),
                                                  expected_screens::convert16::kDoneLine, "{15}", "{15}"},
                                         TmuxCase{"Convert17", &testing_support::Convert17(),
                                                  "You should now view the file", "{2}", "{2}"}),
                         testing_support::CaseName());

}  // namespace
