/*
 * Reads a PtySession's output and terminal mode for test assertions. The output loses its carriage
 * returns and is decoded to a transcript, from which Seen() and SeenAfter() drop the marks. The
 * mode checks return an AssertionResult that lists the flags found, and Restored() combines mode
 * and colours into one answer.
 */
#include "terminal_checks.h"

#include "converter_screen.h"
#include "screen_transcript.h"

namespace testing_support {

std::string DecodedScreen(const PtySession& session) {
  return DecodeScreen(WithoutCarriageReturns(session.Output()));
}

std::string Seen(const PtySession& session) { return PlainText(DecodedScreen(session)); }

std::string SeenAfter(const PtySession& session, const std::string& marker) {
  // The marker is sought in the text without marks, so a colour change inside it does not hide it.
  const std::string seen = Seen(session);
  const std::size_t at = seen.find(marker);
  return at == std::string::npos ? "(no \"" + marker + "\" in: " + seen + ")"
                                 : seen.substr(at + marker.size());
}

testing::AssertionResult LineModeOn(const termios& mode) {
  if ((mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "ICANON " << ((mode.c_lflag & ICANON) != 0) << ", ECHO "
                                     << ((mode.c_lflag & ECHO) != 0);
}

testing::AssertionResult KeyModeOn(const termios& mode) {
  if ((mode.c_lflag & (ICANON | ECHO)) == 0 && mode.c_cc[VMIN] == 1 && mode.c_cc[VTIME] == 0 &&
      (mode.c_oflag & OPOST) != 0) {
    return testing::AssertionSuccess();
  }
  // c_cc holds unsigned characters, which would print as characters without the int conversion.
  return testing::AssertionFailure() << "ICANON " << ((mode.c_lflag & ICANON) != 0) << ", ECHO "
                                     << ((mode.c_lflag & ECHO) != 0) << ", VMIN " << int{mode.c_cc[VMIN]}
                                     << ", VTIME " << int{mode.c_cc[VTIME]} << ", OPOST "
                                     << ((mode.c_oflag & OPOST) != 0);
}

testing::AssertionResult Restored(const PtySession& session) {
  const termios now = session.TerminalMode();
  const termios& before = session.InitialMode();
  // Checked before the comparison, which alone would pass if the terminal had lacked line input or
  // echo from the start.
  const testing::AssertionResult on = LineModeOn(now);
  if (!on) return on;
  if (now.c_lflag != before.c_lflag || now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag ||
      now.c_cc[VMIN] != before.c_cc[VMIN] || now.c_cc[VTIME] != before.c_cc[VTIME]) {
    return testing::AssertionFailure() << "the terminal's mode differs from the one before the run";
  }
  const std::string after = RenditionAfter(WithoutCarriageReturns(session.Output()));
  // The string must match as a whole, so a line-drawing set left selected fails as well, as
  // "{-}{line-drawing set}".
  if (after != "{-}") {
    return testing::AssertionFailure() << "what the shell writes next would show as " << after
                                       << ", not in the terminal's own colours {-}";
  }
  return testing::AssertionSuccess();
}

bool AnswerYes(PtySession& session) {
  // The order matters: "y" is sent only once the question has appeared, and a failed step skips
  // the rest.
  return session.WaitFor(kQuestion) && session.Send("y") && session.WaitFor(kKeyPause);
}

}  // namespace testing_support
