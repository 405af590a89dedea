#include "console.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/dos_keys.h"
#include "host/terminal.h"
#include "io_result.h"

namespace {

constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black

host::ConsoleDevice* device = nullptr;
std::uint8_t attribute = kStartAttribute;
std::uint8_t pendingScan = 0;  // second code of a key without a character
bool hasPendingScan = false;
volatile std::sig_atomic_t breakRequested = 0;

// How the program ends after "^C", handed in by the program's start.
void (*breakEnd)(int exitCode) = nullptr;

// Ctrl-Break takes effect here, at a console write or key read.
void TakeBreak() {
  if (!breakRequested || device == nullptr) return;
  breakRequested = 0;
  device->DropPendingKeys();
  hasPendingScan = false;
  device->Write("^C\n", attribute);
  if (breakEnd != nullptr) breakEnd(dos_code::kBreak);
  std::exit(dos_code::kBreak);
}

}  // namespace

void SetBreakEnd(void (*end)(int exitCode)) { breakEnd = end; }

void StartConsole() { SetConsoleDevice(host::TerminalConsole(RequestBreak)); }

void SetConsoleDevice(host::ConsoleDevice* newDevice) {
  device = newDevice;
  attribute = kStartAttribute;
  hasPendingScan = false;
  breakRequested = 0;
}

void ConsoleWrite(std::string_view text) {
  TakeBreak();
  if (device == nullptr || !device->Write(text, attribute)) {
    SetIoFailure(dos_code::kDiskWrite, 0, "the screen (standard output): write");
  }
}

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
    SetIoFailure(dos_code::kDiskWrite, 0, "the screen (standard output): clear");
  }
}

std::uint8_t ReadKeyPress() {
  TakeBreak();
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
  if (key.code == 0) {
    pendingScan = key.scan;
    hasPendingScan = true;
  }
  return key.code;
}

char UpperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

void RequestBreak() { breakRequested = 1; }

void ConsoleWriteReport(std::string_view line) {
  if (device != nullptr) device->WriteReport(line);
}

void ConsoleWritePlainLine(std::string_view line) {
  TakeBreak();
  if (device == nullptr || !device->WriteReport(line)) {
    SetIoFailure(dos_code::kDiskWrite, 0, "the screen (standard output): write");
  }
}

void ConsoleShutdown() {
  if (device != nullptr) device->Shutdown();
}
