// What a test reads at the pseudo-terminal of either converter: the screen
// as the operator sees it, and the terminal's mode the program leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <termios.h>

#include "pty_session.h"

namespace testing_support {

// What the terminal shows, line ends as "\n", with colour marks.
std::string DecodedScreen(const PtySession& session);

// What the operator sees, line ends as "\n", colour marks dropped.
std::string Seen(const PtySession& session);

// What the operator sees after the first `marker`; a text saying so when
// there is no `marker`.
std::string SeenAfter(const PtySession& session, const std::string& marker);

// Line input and echo are on.
testing::AssertionResult LineModeOn(const termios& mode);

// Single keys, as the programs read them at the question and the key pause:
// no line input, no echo, each read waits for one byte without a time-out,
// and output still processed (line ends as the terminal wants them).
testing::AssertionResult KeyModeOn(const termios& mode);

// The terminal is as it was before the program started: its mode, and its
// own colours for what the shell writes next.
testing::AssertionResult Restored(const PtySession& session);

// Runs to the question and answers "y"; true when the key pause appeared.
bool AnswerYes(PtySession& session);

}  // namespace testing_support
