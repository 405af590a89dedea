/*
 * Feeds scripted byte sequences to DecodeTerminalKey and checks the DOS code and scan pair that
 * comes back. The script is a queue that the decoder drains through Next, and Done then shows
 * whether a decode left bytes behind. Characters carry their code with scan 0, cursor and function
 * keys code 0 with a scan number. A sequence that means no key has to vanish, the same call
 * returning the next ordinary key.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "named_case.h"

namespace {

using namespace host;

// Bytes as a terminal delivers them; a gap stands for a pause longer than
// the escape wait, and the end of the script is the end of input.
class ScriptedBytes : public KeyByteSource {
 public:
  // Lies outside 0 to 255, so no byte of a script can be mistaken for a pause.
  static constexpr int kGap = 1000;
  explicit ScriptedBytes(std::vector<int> script) : script_(script.begin(), script.end()) {}
  int Next(int timeoutMs) override {
    if (script_.empty()) return kEnd;
    if (script_.front() == kGap) {
      // A timed read leaves the gap queued, so further timed reads time out as well; only a
      // negative timeout, a wait without limit, gets past it to the bytes behind.
      if (timeoutMs >= 0) return kTimeout;
      script_.pop_front();
      return Next(timeoutMs);
    }
    const int byte = script_.front();
    script_.pop_front();
    return byte;
  }
  bool Done() const {
    // A gap may remain: for {27, kGap} the timed read after the escape reports a timeout and
    // removes nothing.
    return std::all_of(script_.begin(), script_.end(), [](int b) { return b == kGap; });
  }

 private:
  std::deque<int> script_;
};

std::vector<int> Bytes(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

struct KeyCase {
  const char* name;
  std::vector<int> bytes;
  std::uint8_t code;
  std::uint8_t scan;
  bool ended = false;  // no key: the input ended
};

using testing_support::PrintTo;

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, DecodeToDosKeys) {
  ScriptedBytes source(GetParam().bytes);
  const DosKey key = DecodeTerminalKey(source);
  EXPECT_EQ(key.code, GetParam().code);
  EXPECT_EQ(key.scan, GetParam().scan);
  EXPECT_FALSE(key.interrupted);
  EXPECT_EQ(key.ended, GetParam().ended);
  EXPECT_TRUE(source.Done()) << "the whole sequence is consumed";
}

constexpr int kGap = ScriptedBytes::kGap;

// F1 to F10 have scans 59 to 68, but the terminal's numbers skip 16: 15 is F5 (63) and 17 is F6
// (64).
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeys,
    testing::Values(
        KeyCase{"letter", Bytes("y"), 'y', 0}, KeyCase{"carriage_return", Bytes("\r"), 13, 0},
        KeyCase{"line_feed", Bytes("\n"), 13, 0}, KeyCase{"delete_is_backspace", {0x7F}, 8, 0},
        KeyCase{"lone_escape", {27}, 27, 0}, KeyCase{"escape_then_pause", {27, kGap}, 27, 0},
        KeyCase{"up", Bytes("\x1b[A"), 0, 72}, KeyCase{"down", Bytes("\x1b[B"), 0, 80},
        KeyCase{"right", Bytes("\x1b[C"), 0, 77}, KeyCase{"left", Bytes("\x1b[D"), 0, 75},
        KeyCase{"up_application_mode", Bytes("\x1bOA"), 0, 72}, KeyCase{"ctrl_up", Bytes("\x1b[1;5A"), 0, 72},
        KeyCase{"home", Bytes("\x1b[H"), 0, 71}, KeyCase{"end", Bytes("\x1b[F"), 0, 79},
        KeyCase{"home_tilde", Bytes("\x1b[1~"), 0, 71}, KeyCase{"insert", Bytes("\x1b[2~"), 0, 82},
        KeyCase{"delete", Bytes("\x1b[3~"), 0, 83}, KeyCase{"end_tilde", Bytes("\x1b[4~"), 0, 79},
        KeyCase{"page_up", Bytes("\x1b[5~"), 0, 73}, KeyCase{"page_down", Bytes("\x1b[6~"), 0, 81},
        KeyCase{"f1", Bytes("\x1bOP"), 0, 59}, KeyCase{"f4", Bytes("\x1bOS"), 0, 62},
        KeyCase{"f1_linux_console", Bytes("\x1b[[A"), 0, 59}, KeyCase{"f5", Bytes("\x1b[15~"), 0, 63},
        KeyCase{"f6", Bytes("\x1b[17~"), 0, 64}, KeyCase{"f10", Bytes("\x1b[21~"), 0, 68},
        KeyCase{"unknown_sequence_dropped", Bytes("\x1b[200~n"), 'n', 0},
        KeyCase{"alt_key_dropped", Bytes("\x1bxY"), 'Y', 0},
        KeyCase{"cut_sequence_dropped", {27, '[', '1', kGap, 'N'}, 'N', 0},
        KeyCase{"end_of_input_is_enter", {}, 13, 0, true}),
    testing_support::CaseName());

TEST(TerminalKeys, InterruptedWaitIsReported) {
  ScriptedBytes source({KeyByteSource::kInterrupted});
  EXPECT_TRUE(DecodeTerminalKey(source).interrupted);
}

}  // namespace
