// The terminal's mode is put back on every way out, read from the
// pseudo-terminal after the program ended: convert17 on each way out
// (normal end, run-time errors, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT), and
// SIGQUIT for convert16, whose other ways out its own terminal tests cover.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <termios.h>

#include "gamegen.h"
#include "pty_session.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using testing_support::PtyExit;
using testing_support::PtySession;
using testing_support::TempDir;

const char kQuestion[] = "Go ahead with Conversion ? (Y/[N])";
const char kKeyPause[] = "*Press a key*";

enum class Way { kNormalEnd, kReadOnlyUsers, kRangeError, kCtrlCAtQuestion, kCtrlCAtPause, kSignalAtQuestion, kSignalAtPause };

struct WayOut {
  const char* name;
  bool convert16;
  Way way;
  int signal;    // for the signal ways
  int exitCode;  // -1 when the signal ends it
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

testing::AssertionResult Restored(const PtySession& session) {
  const termios now = session.TerminalMode();
  const termios& before = session.InitialMode();
  if (now.c_lflag != before.c_lflag || now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag ||
      now.c_cc[VMIN] != before.c_cc[VMIN] || now.c_cc[VTIME] != before.c_cc[VTIME]) {
    return testing::AssertionFailure() << "the terminal's mode differs from the one before the run: ICANON "
                                       << ((now.c_lflag & ICANON) != 0) << ", ECHO " << ((now.c_lflag & ECHO) != 0);
  }
  return testing::AssertionSuccess();
}

bool KeyModeOn(const PtySession& session) {
  const termios now = session.TerminalMode();
  return (now.c_lflag & ICANON) == 0 && (now.c_lflag & ECHO) == 0;
}

class TerminalWaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWaysOut, RestoreTheTerminalMode) {
  const WayOut& c = GetParam();
  TempDir game;
  if (c.convert16) {
    gamegen::WriteGameV15(game.path(), 2, 4);
  } else {
    gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 4);
  }
  if (c.way == Way::kReadOnlyUsers) {
    ASSERT_EQ(chmod(game.At("DATA/USERS.DAT").c_str(), 0444), 0);
  }
  if (c.way == Way::kRangeError) {
    gamegen::Bytes users = gamegen::PlayerFileV16(2, 4);
    users[1306 + 63] = 10;  // byte2 of the second record out of 0..9
    game.Write("DATA/USERS.DAT", users);
  }
  testing_support::PtyOptions options;
  options.program = c.convert16 ? testing_support::Convert16Path() : testing_support::Convert17Path();
  options.directory = game.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor(kQuestion)) << session.Output();
  EXPECT_TRUE(KeyModeOn(session)) << "single keys are not set at the question";

  switch (c.way) {
    case Way::kCtrlCAtQuestion: ASSERT_TRUE(session.Send("\x03")); break;
    case Way::kSignalAtQuestion: session.Signal(c.signal); break;
    default:
      ASSERT_TRUE(session.Send("y"));
      if (c.way == Way::kReadOnlyUsers || c.way == Way::kRangeError) break;
      ASSERT_TRUE(session.WaitFor(kKeyPause)) << session.Output();
      EXPECT_TRUE(KeyModeOn(session)) << "single keys are not set at the key pause";
      if (c.way == Way::kNormalEnd) {
        ASSERT_TRUE(session.Send(" "));
      } else if (c.way == Way::kCtrlCAtPause) {
        ASSERT_TRUE(session.Send("\x03"));
      } else {
        session.Signal(c.signal);
      }
      break;
  }
  const std::optional<PtyExit> end = session.WaitForExit();
  ASSERT_TRUE(end.has_value()) << "still running:\n" << session.Output();
  if (c.exitCode >= 0) {
    EXPECT_EQ(end->exitCode, c.exitCode) << session.Output();
  } else {
    EXPECT_EQ(end->signal, c.signal);
  }
  EXPECT_TRUE(Restored(session));
  if (c.way == Way::kReadOnlyUsers || c.way == Way::kRangeError) {
    EXPECT_NE(session.Output().find("Runtime error " + std::to_string(c.exitCode) + " at "), std::string::npos)
        << session.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWaysOut,
    testing::Values(WayOut{"Convert17NormalEnd", false, Way::kNormalEnd, 0, 0},
                    WayOut{"Convert17RunTimeError103", false, Way::kReadOnlyUsers, 0, 103},
                    WayOut{"Convert17RangeError201", false, Way::kRangeError, 0, 201},
                    WayOut{"Convert17CtrlCAtTheQuestion", false, Way::kCtrlCAtQuestion, 0, 255},
                    WayOut{"Convert17CtrlCAtTheKeyPause", false, Way::kCtrlCAtPause, 0, 255},
                    WayOut{"Convert17SigtermAtTheQuestion", false, Way::kSignalAtQuestion, SIGTERM, -1},
                    WayOut{"Convert17SighupAtTheQuestion", false, Way::kSignalAtQuestion, SIGHUP, -1},
                    WayOut{"Convert17SigquitAtTheQuestion", false, Way::kSignalAtQuestion, SIGQUIT, -1},
                    WayOut{"Convert17SigtermAtTheKeyPause", false, Way::kSignalAtPause, SIGTERM, -1},
                    WayOut{"Convert16SigquitAtTheQuestion", true, Way::kSignalAtQuestion, SIGQUIT, -1},
                    WayOut{"Convert16SighupAtTheKeyPause", true, Way::kSignalAtPause, SIGHUP, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
