// What the console asks of its device beside the screen's text: the
// question and key pause for an operator who does not see the screen, and
// the progress of long work, gone again before anything else is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "console.h"
#include "console_kit.h"
#include "host/dos_keys.h"
#include "io_result.h"
#include "memory_console.h"
#include "named_case.h"
#include "screen_transcript.h"

namespace {

// Notes every call in order: "write( DONE.)", "draw(9:4, 43%)" (the column,
// the characters drawn before, the text), "prompt(...)".
class RecordingDevice : public host::ConsoleDevice {
 public:
  explicit RecordingDevice(bool terminal) : terminal_(terminal) { SetConsoleDevice(this); }
  ~RecordingDevice() override { SetConsoleDevice(nullptr); }

  void Type(std::string_view keys) {
    for (char c : keys) keys_.push_back(static_cast<std::uint8_t>(c));
  }
  const std::string& calls() const { return calls_; }

  bool Write(std::string_view text, std::uint8_t) override {
    return Note("write(" + std::string(text) + ")");
  }
  bool Clear(std::uint8_t) override { return Note("clear"); }
  host::DosKey ReadKey() override {
    Note("read");
    if (keys_.empty()) return host::DosKey{host::dos_key::kEnter, 0, false, true};
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return host::DosKey{key, 0, false};
  }
  void DropPendingKeys() override { keys_.clear(); }
  bool WriteReport(std::string_view line) override { return Note("report(" + std::string(line) + ")"); }
  void ShowPrompt(std::string_view text) override { Note("prompt(" + std::string(text) + ")"); }
  void EndPrompt(std::string_view answer) override { Note("end(" + std::string(answer) + ")"); }
  bool DrawProgress(std::size_t column, std::size_t shownLength, std::string_view text,
                    std::uint8_t) override {
    Note("draw(" + std::to_string(column) + ":" + std::to_string(shownLength) + "," + std::string(text) +
         ")");
    return terminal_;
  }
  void Shutdown() override {}

 private:
  bool Note(const std::string& call) {
    calls_ += call + " ";
    return true;
  }

  const bool terminal_;
  std::deque<std::uint8_t> keys_;
  std::string calls_;
};

struct NextOutput {
  const char* name;
  std::function<void()> output;
  const char* call;  // what the device is asked for it
};

using testing_support::PrintTo;

class ProgressBeforeOutput : public testing::TestWithParam<NextOutput> {};

TEST_P(ProgressBeforeOutput, IsWipedFirst) {
  RecordingDevice device(true);
  ConsoleWrite("ab\nformat...");
  ConsoleShowProgress(" 42%");
  ConsoleShowProgress(" 43%");
  GetParam().output();
  EXPECT_EQ(device.calls(), std::string("write(ab\nformat...) draw(9:0, 42%) draw(9:4, 43%) draw(9:4,) ") +
                                GetParam().call + " ");
  EXPECT_EQ(TakeIoResult(), 0) << "progress leaves no I/O result";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ProgressBeforeOutput,
    testing::Values(NextOutput{"write", [] { ConsoleWrite(" DONE."); }, "write( DONE.)"},
                    NextOutput{"write_line", [] { ConsoleWriteLine(" DONE."); }, "write( DONE.\n)"},
                    NextOutput{"clear", [] { ConsoleClearScreen(); }, "clear"},
                    NextOutput{"report", [] { ConsoleWriteReport("Runtime error 101 at 0001:0002."); },
                               "report(Runtime error 101 at 0001:0002.)"},
                    NextOutput{"plain_line", [] { ConsoleWritePlainLine("DATA: plan"); },
                               "report(DATA: plan)"},
                    NextOutput{"key_read", [] { ReadKeyPress(); }, "read"}),
    testing_support::CaseName());

TEST(ConsoleProgress, WhereNothingIsDrawnNothingIsWiped) {
  RecordingDevice device(false);  // a pipe, a file, TERM=dumb
  ConsoleShowProgress(" 42%");
  ConsoleShowProgress(" 43%");
  ConsoleWrite(" DONE.");
  EXPECT_EQ(device.calls(), "draw(0:0, 42%) draw(0:0, 43%) write( DONE.) ");
}

// The column that the device is told: characters since the screen's last
// line end, from the start of the line after a clear or a report.
TEST(ConsoleProgress, TheColumnItStartsAt) {
  RecordingDevice device(false);
  ConsoleWrite("abc");
  ConsoleWrite("de");
  ConsoleShowProgress("1");
  ConsoleWrite("x\nfg");
  ConsoleShowProgress("2");
  ConsoleWriteLine("");
  ConsoleShowProgress("3");
  ConsoleWrite("h");
  ConsoleClearScreen();
  ConsoleShowProgress("4");
  ConsoleWrite("i");
  ConsoleWriteReport("Runtime error");
  ConsoleShowProgress("5");
  EXPECT_EQ(device.calls(),
            "write(abc) write(de) draw(5:0,1) write(x\nfg) draw(2:0,2) write(\n) draw(0:0,3) write(h) clear "
            "draw(0:0,4) write(i) report(Runtime error) draw(0:0,5) ");
}

TEST(ConsoleProgress, TheInMemoryConsoleNeverSeesIt) {
  testing_support::MemoryConsole console;
  ConsoleWrite("Converting...");
  ConsoleShowProgress(" 42%");
  ConsoleWriteLine(" DONE.");
  EXPECT_EQ(testing_support::PlainText(console.Transcript()), "Converting... DONE.\n");
}

RecordingDevice* exitDevice = nullptr;

void ShowCallsAtExit() { std::fprintf(stderr, "[%s]", exitDevice->calls().c_str()); }

// Ctrl-Break while progress shows: the "^C" stands where the progress began,
// right after the screen's text, as it would without it.
TEST(ConsoleProgressDeathTest, BreakShowsCaretCWhereTheProgressBegan) {
  EXPECT_EXIT(
      {
        exitDevice = new RecordingDevice(true);
        std::atexit(ShowCallsAtExit);
        ConsoleShowProgress(" 42%");
        RequestBreak();
        ConsoleWrite(" DONE.");
      },
      testing::ExitedWithCode(255),
      "^\\[draw\\(0:0, 42%\\) draw\\(0:4,\\) end\\(\\^C\\) write\\(\\^C\n\\) \\]$");
}

TEST(ConsolePrompt, TheQuestionAndItsAnswerAndTheKeyPause) {
  RecordingDevice device(false);
  device.Type("qy");
  EXPECT_TRUE(AskYesNo("Go ahead", 'N', AnswerEcho::kSameLine));
  EXPECT_FALSE(QuestionUnanswered());
  PressAKey();
  EXPECT_EQ(device.calls(),
            "write(Go ahead ? (Y/[N])) prompt(Go ahead ? (Y/[N])) read read end( Yes) write( Yes) write(\n) "
            "write(*Press a key*) prompt(*Press a key*) read end() write(\n) ");
}

// --yes asks no one: nothing is shown beside the screen.
TEST(ConsolePromptDeathTest, NoneWithoutAsking) {
  EXPECT_EXIT(
      {
        exitDevice = new RecordingDevice(false);
        std::atexit(ShowCallsAtExit);
        AnswerWithoutAsking();
        AskYesNo("Go ahead", 'N', AnswerEcho::kSameLine);
        PressAKey();
        std::exit(0);  // NOLINT(concurrency-mt-unsafe): the death test's child has one thread
      },
      testing::ExitedWithCode(0),
      "^\\[write\\(Go ahead \\? \\(Y/\\[N\\]\\)\\) write\\( Yes\\) write\\(\n\\) \\]$");
}

}  // namespace
