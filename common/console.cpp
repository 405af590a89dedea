#include "console.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/dos_keys.h"
#include "host/terminal.h"
#include "host/terminal_mode.h"
#include "io_result.h"

namespace {

constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black

host::ConsoleDevice* device = nullptr;
std::uint8_t attribute = kStartAttribute;
std::uint8_t pendingScan = 0;  // second code of a key without a character
bool hasPendingScan = false;
bool atLineStart = true;                           // the last text written ended its line
bool inputEnded = false;                           // the last key read was the end of the input
std::size_t progressShown = 0;                     // characters of progress after the screen's text
std::uint8_t progressAttribute = kStartAttribute;  // the attribute they were drawn in
std::size_t column = 0;                            // characters since the screen's last line end
volatile std::sig_atomic_t breakRequested = 0;

// How the program ends after "^C", and at a request from outside to stop,
// handed in by the program's start.
void (*breakEnd)(int exitCode) = nullptr;
void (*stopEnd)(int signalNumber) = nullptr;

// Progress shown goes before anything else reaches the screen, blanked in
// the colours it was drawn in.
void WipeProgress() {
  if (progressShown == 0 || device == nullptr) return;
  device->DrawProgress(column, progressShown, "", progressAttribute);
  progressShown = 0;
}

// Ctrl-Break and a request to stop take effect here, at a console write or
// key read.
void TakeBreak() {
  WipeProgress();
  if (const int signalNumber = host::StopSignal(); signalNumber != 0 && stopEnd != nullptr) {
    if (device != nullptr) device->EndPrompt("");
    stopEnd(signalNumber);
  }
  if (!breakRequested || device == nullptr) return;
  breakRequested = 0;
  device->DropPendingKeys();
  hasPendingScan = false;
  device->EndPrompt("^C");
  device->Write("^C\n", attribute);
  if (breakEnd != nullptr) breakEnd(dos_code::kBreak);
  std::exit(dos_code::kBreak);  // NOLINT(concurrency-mt-unsafe): safe beside the lanes, as in EndProgram()
}

}  // namespace

void SetBreakEnd(void (*end)(int exitCode)) { breakEnd = end; }

void SetStopEnd(void (*end)(int signalNumber)) { stopEnd = end; }

namespace {

// A failed write to the screen: code 101, with the host's error and, when
// the screen's reader has gone, a line that says so.
void FailScreen(const char* operation) {
  if (device == nullptr) {
    SetIoFailure(dos_code::kDiskWrite, 0, std::string("the screen (standard output): ") + operation);
    return;
  }
  const int hostError = device->LastWriteError();
  const bool readerGone = device->ReaderGone();
  SetIoFailure(dos_code::kDiskWrite, hostError,
               std::string(readerGone ? "the screen's reader has gone (standard output is a closed pipe or "
                                        "terminal): "
                                      : "the screen (standard output): ") +
                   operation);
}

}  // namespace

void StartConsole() { SetConsoleDevice(host::TerminalConsole(RequestBreak)); }

void SetConsoleDevice(host::ConsoleDevice* newDevice) {
  device = newDevice;
  attribute = kStartAttribute;
  atLineStart = true;
  column = 0;
  hasPendingScan = false;
  inputEnded = false;
  progressShown = 0;
  breakRequested = 0;
}

void ConsoleWrite(std::string_view text) {
  TakeBreak();
  if (device == nullptr || !device->Write(text, attribute)) {
    FailScreen("write");
  } else if (!text.empty()) {
    atLineStart = text.back() == '\n';
    const std::size_t lineEnd = text.rfind('\n');
    column = lineEnd == std::string_view::npos ? column + text.size() : text.size() - lineEnd - 1;
  }
}

bool ConsoleAtLineStart() { return atLineStart; }

void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  ConsoleWrite(line);
}

void SetForeground(std::uint8_t color) {
  attribute = static_cast<std::uint8_t>((attribute & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
}

std::uint8_t CurrentAttribute() { return attribute; }

void ConsoleClearScreen() {
  TakeBreak();
  if (device == nullptr || !device->Clear(attribute)) {
    FailScreen("clear");
  } else {
    column = 0;
  }
}

std::uint8_t ReadKeyPress() {
  TakeBreak();
  inputEnded = false;
  if (hasPendingScan) {
    hasPendingScan = false;
    return pendingScan;
  }
  if (device == nullptr) return host::dos_key::kEnter;
  host::DosKey key = device->ReadKey();
  while (key.interrupted) {
    TakeBreak();  // ends the program when the interruption was a break
    key = device->ReadKey();
  }
  inputEnded = key.ended;
  if (key.code == 0) {
    pendingScan = key.scan;
    hasPendingScan = true;
  }
  return key.code;
}

bool ConsoleInputEnded() { return inputEnded; }

void ConsoleShowPrompt(std::string_view text) {
  if (device != nullptr) device->ShowPrompt(text);
}

void ConsoleEndPrompt(std::string_view answer) {
  if (device != nullptr) device->EndPrompt(answer);
}

void ConsoleShowProgress(std::string_view text) {
  if (device == nullptr) return;
  if (progressShown == 0) progressAttribute = attribute;  // a figure keeps the colours it began in
  progressShown = device->DrawProgress(column, progressShown, text, progressAttribute) ? text.size() : 0;
}

char UpperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

void RequestBreak() { breakRequested = 1; }

void ConsoleWriteReport(std::string_view line) {
  WipeProgress();
  if (device != nullptr && device->WriteReport(line)) {
    atLineStart = true;
    column = 0;
  }
}

void ConsoleWritePlainLine(std::string_view line) {
  TakeBreak();
  if (device == nullptr || !device->WriteReport(line)) {
    FailScreen("write");
  } else {
    atLineStart = true;
    column = 0;
  }
}

void ConsoleShutdown() {
  if (device != nullptr) device->Shutdown();
}
