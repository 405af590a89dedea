// A picture of a real terminal window with a light theme: xterm, black on
// white, under a virtual X server (Xvfb), taken with ImageMagick's import.
// The program's closing lines and its key pause must be legible there: the
// pixels under them are not the window's white but the DOS screen's black,
// with the letters in them; the shell's text after the program is in the
// window's own colours, dark on white. Skipped where Xvfb, xterm or import
// is not installed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "exec_arguments.h"
#include "expected_screens.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kBorder = 4;  // xterm's inner border, in pixels

// A process of the test's own, ended and waited for with the test.
class Child {
 public:
  // Starts `argv` with the environment `environment`; `extraFd`, when not
  // -1, becomes the child's descriptor 3.
  Child(std::vector<std::string> argv, std::vector<std::string> environment, int extraFd = -1) {
    const std::vector<char*> args = testing_support::ExecArray(argv);
    const std::vector<char*> envp = testing_support::ExecArray(environment);
    pid_ = fork();
    if (pid_ == 0) {
      if (extraFd >= 0) dup2(extraFd, 3);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// An RGB picture as import writes it in the PPM format.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  // The window's white; the DOS screen's black.
  bool Is(int x, int y, unsigned char level) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[at] == level && rgb[at + 1] == level && rgb[at + 2] == level;
  }
};

std::optional<Picture> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P6") return std::nullopt;
  int numbers[3] = {0, 0, 0};
  for (int& n : numbers) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> n;
  }
  in.get();  // the one whitespace byte before the pixels
  Picture picture{numbers[0], numbers[1], {}};
  if (numbers[2] != 255 || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) return std::nullopt;
  return picture;
}

// How much of the cells of a line is white and how much black, each from 0
// to 1.
struct Shares {
  double white = 0;
  double black = 0;
};

Shares Under(const Picture& picture, int row, int columns) {
  const int cellWidth = (picture.width - 2 * kBorder) / kColumns;
  const int cellHeight = (picture.height - 2 * kBorder) / kRows;
  int white = 0;
  int black = 0;
  int all = 0;
  for (int y = kBorder + row * cellHeight; y < kBorder + (row + 1) * cellHeight; ++y) {
    for (int x = kBorder; x < kBorder + columns * cellWidth; ++x) {
      white += picture.Is(x, y, 255) ? 1 : 0;
      black += picture.Is(x, y, 0) ? 1 : 0;
      ++all;
    }
  }
  if (all == 0) return Shares{};
  return Shares{static_cast<double>(white) / all, static_cast<double>(black) / all};
}

bool WaitForFile(const std::string& path, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!std::filesystem::exists(path)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The display number that Xvfb writes to its descriptor 3 once it is ready.
std::string ReadDisplay(int fd) {
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number.push_back(c);
  }
  return std::string();
}

// A line of the screen that the program leaves: the text and its row.
struct Line {
  int row;
  std::string text;
};

struct PictureCase {
  const char* name;
  const testing_support::ProgramUnderTest* program;
  void (*lay)(const std::string& game);
  std::vector<Line> programLines;  // in the program's colours, on black
  Line shellLine;                  // what the shell writes after it
};

using testing_support::PrintTo;

class LightTerminalWindow : public testing::TestWithParam<PictureCase> {};

TEST_P(LightTerminalWindow, ClosingLinesAreLegibleOnBlack) {
  const PictureCase& c = GetParam();
  const std::string xvfb = robustness::FindProgram("Xvfb");
  const std::string xterm = robustness::FindProgram("xterm");
  const std::string import = robustness::FindProgram("import");
  if (xvfb.empty() || xterm.empty() || import.empty()) {
    GTEST_SKIP() << "Xvfb, xterm or ImageMagick's import is not installed "
                    "(scripts/packages.sh installs them)";
  }
  TempDir scratch;
  const std::string game = scratch.At("game");
  c.lay(game);

  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  const std::vector<std::string> plain =
      testing_support::ChildEnvironment({"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG",
                                         "LC_ALL", "LC_CTYPE", "DISPLAY", "XAUTHORITY"},
                                        {}, {});
  Child server({xvfb, "-displayfd", "3", "-screen", "0", "640x400x24", "-nolisten", "tcp"}, plain,
               displayPipe[1]);
  close(displayPipe[1]);
  const std::string display = ReadDisplay(displayPipe[0]);
  close(displayPipe[0]);
  ASSERT_TRUE(server.started() && !display.empty()) << "Xvfb did not start";

  // The window: 80 x 25, black on white, LANG=C. Keys come from a pipe ("y",
  // then a space for the key pause); the screen is the window's terminal.
  const std::string programs = std::filesystem::path(c.program->path()).parent_path().string();
  const std::string windowFile = scratch.At("window");
  const std::string doneFile = scratch.At("done");
  const std::string script =
      "cd \"$1\" || exit; echo \"$WINDOWID\" >\"$2.new\" && mv \"$2.new\" \"$2\"; "
      "printf 'y ' | " +
      c.program->name +
      "; "
      "printf '" +
      c.shellLine.text + "\\n'; : >\"$3\"; exec sleep 60";
  std::vector<std::string> environment =
      testing_support::ChildEnvironment({"NO_COLOR", "FORCE_COLOR", "CLICOLOR_FORCE", "TERM", "LANG",
                                         "LC_ALL", "LC_CTYPE", "DISPLAY", "XAUTHORITY", "PATH"},
                                        {"LANG=C"}, {});
  environment.push_back("DISPLAY=:" + display);
  const char* path = std::getenv("PATH");
  environment.push_back("PATH=" + programs + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  Child window(
      {xterm,      "-geometry", "80x25+0+0", "-bg", "white", "-fg", "black", "-b", std::to_string(kBorder),
       "-bw",      "0",         "+sb",       "-e",  "sh",    "-c",  script,  "sh", game,
       windowFile, doneFile},
      environment);
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(WaitForFile(windowFile, 20)) << "xterm did not start its shell";
  ASSERT_TRUE(WaitForFile(doneFile, 20)) << "the program did not end";
  std::string windowId;
  std::ifstream(windowFile) >> windowId;

  // The window draws what it was sent a moment later: pictures until every
  // line looks as it should, for a few seconds at most.
  const std::string shot = scratch.At("window.ppm");
  std::optional<Picture> picture;
  std::ostringstream figures;
  bool legible = false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    testing_support::RunOptions options;
    options.program = import;
    options.arguments = {"-display", ":" + display, "-window", windowId, "-depth", "8", shot};
    options.closeInput = true;
    options.timeoutSeconds = 20;
    const testing_support::RunResult taken = testing_support::RunProgram(options);
    ASSERT_EQ(taken.exitCode, 0) << taken.output;
    picture = ReadPpm(shot);
    ASSERT_TRUE(picture.has_value()) << "no picture from import";
    figures.str("");
    legible = true;
    // Under a program line: mostly the DOS screen's black, with letters.
    for (const Line& line : c.programLines) {
      const Shares under = Under(*picture, line.row, static_cast<int>(line.text.size()));
      figures << "row " << line.row << " \"" << line.text << "\": " << under.white << " white, "
              << under.black << " black\n";
      legible = legible && under.black > 0.5 && under.black < 0.98;
    }
    // Under the shell's line: mostly the window's white, with dark letters.
    const Shares shell = Under(*picture, c.shellLine.row, static_cast<int>(c.shellLine.text.size()));
    figures << "row " << c.shellLine.row << " \"" << c.shellLine.text << "\": " << shell.white << " white, "
            << shell.black << " black\n";
    legible = legible && shell.white > 0.5 && shell.white < 0.98;
    if (!legible) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (!legible && Clock::now() < deadline);
  EXPECT_TRUE(legible) << "window " << picture->width << " x " << picture->height
                       << " pixels; under each line:\n"
                       << figures.str() << "(the last picture: " << shot << ")";
}

void LayGameV15(const std::string& game) { testing_support::Convert16().writeGame(game, {3}, 21); }

void LayWithoutNpcs(const std::string& game) {
  robustness::WriteFile(game + "/DATA/USERS.DAT", testing_support::OldRecords("USERS", 2, 22));
  robustness::WriteFile(game + "/DATA/KING.DAT", testing_support::OldRecords("KING", 1, 23));
}

namespace screens = expected_screens;
using testing_support::kKeyPause;

// The rows are those of the screen after the answer, counted from the top
// from 0: the clear, a blank line, the progress lines, the closing message.
INSTANTIATE_TEST_SUITE_P(
    Screens, LightTerminalWindow,
    testing::Values(PictureCase{"Convert16Converted",
                                &testing_support::Convert16(),
                                LayGameV15,
                                {{1, screens::convert16::Progress() + " DONE"},
                                 {5, "***************************************************"},
                                 {6, screens::convert16::kDoneLine},
                                 {9, kKeyPause}},
                                {10, "shell after the program"}},
                    PictureCase{"Convert17Warning",
                                &testing_support::Convert17(),
                                LayWithoutNpcs,
                                {{1, screens::convert17::Progress("DATA\\USERS.DAT") + " DONE."},
                                 {6, screens::kWarningLine},
                                 {7, "Read the update docs carefully before attempting to run this program."},
                                 {10, kKeyPause}},
                                {11, "shell after the program"}}),
    testing_support::CaseName());

}  // namespace
