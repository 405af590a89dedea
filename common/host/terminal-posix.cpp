// The console on a POSIX host: standard output for the screen, standard
// input for the keyboard, a terminal or pipes.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "../console.h"
#include "../key_decoder.h"
#include "../output_style.h"
#include "terminal_mode.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr int kTerminalColours = -1;  // no colour written yet

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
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

class HostConsole : public ConsoleDevice {
 public:
  HostConsole()
      : keysFromTerminal_(isatty(STDIN_FILENO) != 0),
        colour_(DecideColour([](const char* name) { return std::getenv(name); },
                             isatty(STDOUT_FILENO) != 0)),
        utf8_(LocaleIsUtf8()) {
    if (keysFromTerminal_) EnterKeyMode();
  }

  bool Write(std::string_view text, std::uint8_t attribute) override {
    std::string out;
    if (colour_ && shownAttribute_ != attribute && !text.empty()) {
      out = SgrForAttribute(attribute);
      shownAttribute_ = attribute;
      NoteColourWritten();
    }
    out += utf8_ ? Cp437ToUtf8(text) : std::string(text);
    return WriteAll(STDOUT_FILENO, out);
  }

  bool Clear(std::uint8_t) override {
    if (!colour_) return true;
    return WriteAll(STDOUT_FILENO, "\x1b[H\x1b[2J");
  }

  DosKey ReadKey() override {
    if (keysFromTerminal_) return DecodeTerminalKey(terminalBytes_);
    unsigned char byte = 0;
    for (;;) {
      if (WaitForKey(-1) == Wait::kInterrupted) return DosKey{0, 0, true};
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) break;
      if (got < 0 && errno == EINTR) return DosKey{0, 0, true};
      return DosKey{kEnter, 0, false};  // end of input answers as Enter
    }
    if (byte == '\n') byte = kEnter;
    return DosKey{byte, 0, false};
  }

  void DropPendingKeys() override {
    if (keysFromTerminal_) tcflush(STDIN_FILENO, TCIFLUSH);
  }

  void WriteReport(std::string_view line) override {
    ResetColours();
    shownAttribute_ = kTerminalColours;
    std::string out(line);
    out.push_back('\n');
    WriteAll(STDOUT_FILENO, out);
  }

  void Shutdown() override { RestoreTerminal(); }

 private:
  const bool keysFromTerminal_;
  const bool colour_;
  const bool utf8_;
  int shownAttribute_ = kTerminalColours;
  TerminalBytes terminalBytes_;
};

}  // namespace

void StartConsole() {
  static HostConsole* console = nullptr;
  if (console == nullptr) {
    InstallSignalHandlers();
    console = new HostConsole();
  }
  SetConsoleDevice(console);
}
