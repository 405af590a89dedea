// The console on Windows: the Win32 console when standard input or output
// is one, else pipes and files as on a POSIX host.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "console_break-win32.h"
#include "dos_keys.h"
#include "output_style.h"
#include "progress_drawing.h"
#include "terminal.h"
#include "terminal_mode.h"
#include "win32_text-win32.h"

namespace host {

namespace {

constexpr DosKey kEndOfInput{dos_key::kEnter, 0, false, true};  // answers as Enter
constexpr DosKey kInterrupted{0, 0, true};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

bool WriteAllToConsole(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    const auto chunk = static_cast<DWORD>(text.size() < 8192 ? text.size() : 8192);
    DWORD put = 0;
    if (!WriteConsoleW(handle, text.data(), chunk, &put, nullptr) || put == 0) return false;
    text.remove_prefix(put);
  }
  return true;
}

// The code page 437 byte of a character typed at the console; 0 for one
// that the code page does not have.
std::uint8_t Cp437Byte(wchar_t typed) {
  if (typed < 0x80) return static_cast<std::uint8_t>(typed);
  static const std::wstring high = [] {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) bytes.push_back(static_cast<char>(byte));
    return WideText(Cp437ToUtf8(bytes), CP_UTF8);
  }();
  const std::size_t place = high.find(typed);
  return place == std::wstring::npos ? 0 : static_cast<std::uint8_t>(0x80 + place);
}

// The DOS scan code of a key without a character; 0 for keys that give
// nothing (Shift, Ctrl, Alt and the like).
std::uint8_t ScanCode(WORD virtualKey) {
  if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
    return static_cast<std::uint8_t>(dos_scan::kF1 + (virtualKey - VK_F1));
  }
  switch (virtualKey) {
    case VK_F11:
      return dos_scan::kF11;
    case VK_F12:
      return dos_scan::kF12;
    case VK_HOME:
      return dos_scan::kHome;
    case VK_UP:
      return dos_scan::kUp;
    case VK_PRIOR:
      return dos_scan::kPgUp;
    case VK_LEFT:
      return dos_scan::kLeft;
    case VK_RIGHT:
      return dos_scan::kRight;
    case VK_END:
      return dos_scan::kEnd;
    case VK_DOWN:
      return dos_scan::kDown;
    case VK_NEXT:
      return dos_scan::kPgDn;
    case VK_INSERT:
      return dos_scan::kIns;
    case VK_DELETE:
      return dos_scan::kDel;
    default:
      return 0;
  }
}

bool BreakPending() {
  const HANDLE event = BreakEvent();
  if (event == nullptr || WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return false;
  ResetEvent(event);
  return true;
}

// The bytes of a redirected standard input. A read of a pipe cannot be cut
// short everywhere (not under Wine, where it is a host pipe), so a thread of
// its own reads them, and a wait for the next byte also ends on Ctrl-Break.
class PipedBytes {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kInterrupted = -2;

  explicit PipedBytes(HANDLE input) : input_(input) {}

  int Next() {
    if (!Start()) return ReadDirectly();
    const HANDLE event = BreakEvent();
    for (;;) {
      if (BreakPending()) return kInterrupted;
      EnterCriticalSection(&lock_);
      const bool have = taken_ < bytes_.size();
      const int byte = have ? static_cast<unsigned char>(bytes_[taken_++]) : kEnd;
      const bool ended = ended_;
      if (have && taken_ == bytes_.size()) {
        bytes_.clear();
        taken_ = 0;
      }
      LeaveCriticalSection(&lock_);
      if (have) return byte;
      if (ended) return kEnd;
      const HANDLE waits[2] = {arrived_, event};
      WaitForMultipleObjects(event != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    }
  }

 private:
  bool Start() {
    if (started_) return reader_ != nullptr;
    started_ = true;
    InitializeCriticalSection(&lock_);
    arrived_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (arrived_ == nullptr) return false;
    reader_ = CreateThread(nullptr, 0, &PipedBytes::Read, this, 0, nullptr);
    return reader_ != nullptr;
  }

  static DWORD WINAPI Read(void* self) {
    auto& bytes = *static_cast<PipedBytes*>(self);
    for (;;) {
      char buffer[256];
      DWORD got = 0;
      const bool read = ReadFile(bytes.input_, buffer, sizeof buffer, &got, nullptr) != 0;
      EnterCriticalSection(&bytes.lock_);
      bytes.bytes_.append(buffer, got);
      if (!read || got == 0) bytes.ended_ = true;
      LeaveCriticalSection(&bytes.lock_);
      SetEvent(bytes.arrived_);
      if (!read || got == 0) return 0;
    }
  }

  // Without a thread: one byte at a time, as it comes.
  int ReadDirectly() {
    if (BreakPending()) return kInterrupted;
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(input_, &byte, 1, &got, nullptr)) {
      return GetLastError() == ERROR_OPERATION_ABORTED ? kInterrupted : kEnd;
    }
    return got == 1 ? byte : kEnd;
  }

  const HANDLE input_;
  bool started_ = false;
  HANDLE reader_ = nullptr;
  HANDLE arrived_ = nullptr;
  CRITICAL_SECTION lock_;
  std::string bytes_;
  std::size_t taken_ = 0;
  bool ended_ = false;
};

// The console takes Unicode text; pipes and files get the program's own
// bytes, code page 437.
OutputStyle HostOutputStyle(bool screenIsConsole) {
  return DecideOutputStyle([](const char* name) { return std::getenv(name); }, screenIsConsole,
                           screenIsConsole);
}

class HostConsole : public ConsoleDevice {
 public:
  HostConsole()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        errors_(GetStdHandle(STD_ERROR_HANDLE)),
        keysFromConsole_(IsConsole(input_)),
        screenIsConsole_(IsConsole(output_)),
        promptsOnErrors_(keysFromConsole_ && !screenIsConsole_ && IsConsole(errors_)),
        progressDrawn_(ProgressDrawn(std::getenv("TERM"), screenIsConsole_)),
        style_(HostOutputStyle(screenIsConsole_)),
        colours_(style_.colour) {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (screenIsConsole_ && GetConsoleScreenBufferInfo(output_, &screen)) {
      background_ = static_cast<WORD>(screen.wAttributes & 0xF0);
    }
    if (keysFromConsole_) EnterKeyMode();
  }

  bool Write(std::string_view text, std::uint8_t attribute) override {
    const std::string sequence = colours_.ForText(text, attribute);
    if (!sequence.empty()) NoteColourWritten();  // first, so that it keeps the attribute found
    if (screenIsConsole_) {
      if (!sequence.empty()) SetConsoleTextAttribute(output_, ConsoleAttribute(attribute));
      return WriteAllToConsole(output_, WideText(EncodeGlyphs(text, style_.glyphs), CP_UTF8));
    }
    return WriteAll(output_, sequence + EncodeGlyphs(text, style_.glyphs));
  }

  // From the first clear on the screen is the DOS screen's black, the
  // console's cells and its attribute for the text after them alike.
  bool Clear(std::uint8_t attribute) override {
    const std::string sequence = colours_.ForClear(attribute);
    if (sequence.empty()) return true;
    NoteColourWritten();
    if (!screenIsConsole_) return WriteAll(output_, sequence);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(output_, &screen)) return false;
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    const WORD fill = ConsoleAttribute(attribute);
    return SetConsoleTextAttribute(output_, fill) &&
           FillConsoleOutputCharacterW(output_, L' ', cells, home, &done) &&
           FillConsoleOutputAttribute(output_, fill, cells, home, &done) &&
           SetConsoleCursorPosition(output_, home);
  }

  DosKey ReadKey() override { return keysFromConsole_ ? ReadConsoleKey() : ReadPipedKey(); }

  void DropPendingKeys() override {
    if (keysFromConsole_) FlushConsoleInputBuffer(input_);
  }

  // Standard error is the operator's console; what fails there is let be.
  void ShowPrompt(std::string_view text) override {
    if (!promptsOnErrors_) return;
    promptOpen_ = true;
    NotePromptOpen(true);
    WriteAllToConsole(errors_, WideText(Cp437ToUtf8(text), CP_UTF8));
  }

  void EndPrompt(std::string_view answer) override {
    if (!promptOpen_) return;
    promptOpen_ = false;
    NotePromptOpen(false);
    WriteAllToConsole(errors_, WideText(Cp437ToUtf8(std::string(answer) + "\r\n"), CP_UTF8));
  }

  bool DrawProgress(std::size_t column, std::size_t shownLength, std::string_view text,
                    std::uint8_t attribute) override {
    if (!progressDrawn_) return false;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    const unsigned columns =
        GetConsoleScreenBufferInfo(output_, &screen) ? static_cast<unsigned>(screen.dwSize.X) : 0;
    if (!ProgressFits(column + text.size(), columns)) text = {};  // what shows goes, no more
    // Its bytes are plain ASCII, which every glyph mode writes as they are.
    return Write(ProgressBytes(shownLength, text), attribute) && !text.empty();
  }

  bool WriteReport(std::string_view line) override {
    ResetColours();
    colours_.Forget();
    std::string out(line);
    out.push_back('\n');
    if (screenIsConsole_) return WriteAllToConsole(output_, WideText(out, CP_UTF8));
    return WriteAll(output_, out);
  }

  // Read right after the failed call, before anything else sets it.
  int LastWriteError() const override { return static_cast<int>(GetLastError()); }

  bool ReaderGone() const override {
    const DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
  }

  void Shutdown() override { RestoreTerminal(); }

 private:
  // A DOS attribute as the console shows it: before the first clear its
  // foreground on the console's own background, from it on with its own
  // background, the DOS screen's black. The console has no blink (its bit 7
  // is a bright background).
  WORD ConsoleAttribute(std::uint8_t attribute) const {
    if (colours_.onBlack()) return static_cast<WORD>(attribute & 0x7F);
    return static_cast<WORD>(background_ | (attribute & 0x0F));
  }

  DosKey ReadConsoleKey() {
    const HANDLE event = BreakEvent();
    for (;;) {
      const HANDLE waits[2] = {input_, event};
      const DWORD count = event != nullptr ? 2 : 1;
      const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 + 1) {
        ResetEvent(event);
        return kInterrupted;
      }
      if (woken != WAIT_OBJECT_0) return kEndOfInput;
      INPUT_RECORD record;
      DWORD got = 0;
      if (!ReadConsoleInputW(input_, &record, 1, &got)) return kEndOfInput;
      if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (key.uChar.UnicodeChar != 0) {
        const std::uint8_t code = Cp437Byte(key.uChar.UnicodeChar);
        if (code != 0) return DosKey{code, 0, false};
        continue;  // a character that DOS could not have typed
      }
      const std::uint8_t scan = ScanCode(key.wVirtualKeyCode);
      if (scan != 0) return DosKey{0, scan, false};
    }
  }

  // Keys from a pipe or a file: every byte a key, a line feed is Enter, the
  // end of the input answers as Enter.
  DosKey ReadPipedKey() {
    const int byte = pipedBytes_.Next();
    if (byte == PipedBytes::kInterrupted) return kInterrupted;
    if (byte == PipedBytes::kEnd) return kEndOfInput;
    return DosKey{byte == '\n' ? dos_key::kEnter : static_cast<std::uint8_t>(byte), 0, false};
  }

  const HANDLE input_;
  const HANDLE output_;
  const HANDLE errors_;
  const bool keysFromConsole_;
  const bool screenIsConsole_;
  const bool promptsOnErrors_;  // the question and the key pause also on standard error
  const bool progressDrawn_;
  bool promptOpen_ = false;  // a prompt on standard error waits for its line end
  const OutputStyle style_;
  ScreenColours colours_;
  WORD background_ = 0;
  PipedBytes pipedBytes_{input_};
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
