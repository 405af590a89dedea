// The console on a POSIX host: standard output for the screen, standard
// input for the keyboard, a terminal or pipes.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console_break-posix.h"
#include "dos_keys.h"
#include "key_decoder.h"
#include "output_style.h"
#include "progress_drawing.h"
#include "terminal.h"
#include "terminal_mode.h"

namespace host {

namespace {

using dos_key::kEnter;

// False with errno set when the bytes could not all be written.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool LocaleIsUtf8() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): asked once, as the console starts, before any other thread
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

enum class Wait { kReady, kTimeout, kInterrupted };

// Waits until standard input has a byte (or its end) for it, up to timeoutMs
// (forever when negative), or until Ctrl-Break is pressed.
Wait WaitForKey(int timeoutMs) {
  const int wake = BreakWakeDescriptor();
  struct pollfd waiting[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  const int ready = poll(waiting, wake >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Wait::kInterrupted : Wait::kReady;
  if (ready == 0) return Wait::kTimeout;
  if (wake >= 0 && waiting[1].revents != 0) {
    DrainBreakWake();
    return Wait::kInterrupted;
  }
  return Wait::kReady;  // a byte, the end of input, or an error the read will tell
}

// Bytes of a terminal's keyboard, with waits for the rest of a sequence.
class TerminalBytes : public KeyByteSource {
 public:
  int Next(int timeoutMs) override {
    const Wait wait = WaitForKey(timeoutMs);
    if (wait == Wait::kInterrupted) return kInterrupted;
    if (wait == Wait::kTimeout) return kTimeout;
    unsigned char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) return kInterrupted;
    return kEnd;
  }
};

OutputStyle HostOutputStyle() {
  return DecideOutputStyle([](const char* name) { return std::getenv(name); }, isatty(STDOUT_FILENO) != 0,
                           LocaleIsUtf8());
}

class HostConsole : public ConsoleDevice {
 public:
  HostConsole()
      : keysFromTerminal_(isatty(STDIN_FILENO) != 0),
        screenIsTerminal_(isatty(STDOUT_FILENO) != 0),
        promptsOnErrors_(keysFromTerminal_ && !screenIsTerminal_ && isatty(STDERR_FILENO) != 0),
        progressDrawn_(ProgressDrawn(std::getenv("TERM"), screenIsTerminal_)),
        style_(HostOutputStyle()),
        colours_(style_.colour) {
    if (style_.glyphs == Glyphs::kLineDrawing) NoteLineDrawingUsed();
    if (keysFromTerminal_) EnterKeyMode();
  }

  bool Write(std::string_view text, std::uint8_t attribute) override {
    std::string out = Colours().ForText(text, attribute);
    if (!out.empty()) NoteColourWritten();  // first: a signal from here on resets it
    out += EncodeGlyphs(text, style_.glyphs);
    return Written(WriteAll(STDOUT_FILENO, out));
  }

  bool Clear(std::uint8_t attribute) override {
    const std::string out = Colours().ForClear(attribute);
    if (out.empty()) return true;
    NoteColourWritten();
    return Written(WriteAll(STDOUT_FILENO, out));
  }

  DosKey ReadKey() override {
    if (keysFromTerminal_) return DecodeTerminalKey(terminalBytes_);
    if (WaitForKey(-1) == Wait::kInterrupted) return DosKey{0, 0, true};
    unsigned char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) return DosKey{0, 0, true};
    if (got != 1) return DosKey{kEnter, 0, false, true};  // the end of the input answers as Enter
    if (byte == '\n') byte = kEnter;
    return DosKey{byte, 0, false};
  }

  void DropPendingKeys() override {
    if (keysFromTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);
  }

  // Standard error is the operator's terminal; what fails there is let be.
  void ShowPrompt(std::string_view text) override {
    if (!promptsOnErrors_) return;
    promptOpen_ = true;
    NotePromptOpen(true);
    WriteAll(STDERR_FILENO, text);
  }

  void EndPrompt(std::string_view answer) override {
    if (!promptOpen_) return;
    promptOpen_ = false;
    std::string line(answer);
    line.push_back('\n');
    NotePromptOpen(false);
    WriteAll(STDERR_FILENO, line);
  }

  bool DrawProgress(std::size_t column, std::size_t shownLength, std::string_view text,
                    std::uint8_t attribute) override {
    if (!progressDrawn_) return false;
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size.ws_col = 0;
    if (!ProgressFits(column + text.size(), size.ws_col)) text = {};  // what shows goes, no more
    // Its bytes are plain ASCII, which every glyph mode writes as they are.
    return Write(ProgressBytes(shownLength, text), attribute) && !text.empty();
  }

  bool WriteReport(std::string_view line) override {
    ResetColours();
    std::string out(line);
    out.push_back('\n');
    return Written(WriteAll(STDOUT_FILENO, out));
  }

  int LastWriteError() const override { return lastWriteError_; }

  // A terminal answers writes with EIO once it has been hung up.
  bool ReaderGone() const override {
    return lastWriteError_ == EPIPE || (lastWriteError_ == EIO && screenIsTerminal_);
  }

  void Shutdown() override { RestoreTerminal(); }

 private:
  bool Written(bool written) {
    if (!written) lastWriteError_ = errno;
    return written;
  }

  // The screen's colours. After a reset since the last colour (at a stop,
  // for the report) the next text shows its attribute anew.
  ScreenColours& Colours() {
    if (!ColourShowing()) colours_.Forget();
    return colours_;
  }

  const bool keysFromTerminal_;
  const bool screenIsTerminal_;
  const bool promptsOnErrors_;  // the question and the key pause also on standard error
  const bool progressDrawn_;
  bool promptOpen_ = false;  // a prompt on standard error waits for its line end
  const OutputStyle style_;
  ScreenColours colours_;
  TerminalBytes terminalBytes_;
  int lastWriteError_ = 0;
};

}  // namespace

ConsoleDevice* TerminalConsole(void (*onBreak)()) {
  static HostConsole* console = nullptr;
  if (console == nullptr) {
    InstallSignalHandlers(onBreak);
    console = new HostConsole();
  }
  return console;
}

}  // namespace host
