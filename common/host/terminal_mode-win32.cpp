// The console's mode while the program runs, on Windows: key input without
// line editing or echo, the text attribute put back at the end, and Ctrl-C
// and Ctrl-Break as Ctrl-Break. The control handler runs on a thread of its
// own; what it touches is set with single aligned writes.
#include "terminal_mode.h"

#include <windows.h>

#include "console_break-win32.h"

namespace host {
namespace {

// What Ctrl-Break asks for, handed in by the console.
void (*breakRequest)() = nullptr;

volatile LONG haveSavedMode = 0;
DWORD savedMode = 0;
volatile LONG keyModeOn = 0;
volatile LONG wantKeyMode = 0;

volatile LONG colourWritten = 0;
volatile LONG promptOpen = 0;
volatile LONG haveSavedAttribute = 0;
WORD savedAttribute = 0;

HANDLE breakEvent = nullptr;
HANDLE mainThread = nullptr;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void ApplyKeyMode() {
  DWORD keys = savedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                               ENABLE_WINDOW_INPUT);
  keys |= ENABLE_PROCESSED_INPUT;  // Ctrl-C goes to the control handler
  if (SetConsoleMode(Input(), keys)) keyModeOn = 1;
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (breakRequest != nullptr) breakRequest();
      if (breakEvent != nullptr) SetEvent(breakEvent);
      // A key read from a pipe returns, as a read does on a signal.
      if (mainThread != nullptr) CancelSynchronousIo(mainThread);
      return TRUE;
    default:
      // The console closes, the user logs off, the machine shuts down: the
      // console is put back, and the program ends as the event would end it.
      RestoreTerminal();
      return FALSE;
  }
}

}  // namespace

HANDLE BreakEvent() { return breakEvent; }

void EnterKeyMode() {
  DWORD mode = 0;
  if (!GetConsoleMode(Input(), &mode)) return;
  if (!haveSavedMode) {
    savedMode = mode;
    haveSavedMode = 1;
  }
  wantKeyMode = 1;
  ApplyKeyMode();
}

void ReenterKeyMode() {
  if (wantKeyMode && haveSavedMode) ApplyKeyMode();
}

void LeaveKeyMode() {
  if (keyModeOn && haveSavedMode) {
    SetConsoleMode(Input(), savedMode);
    keyModeOn = 0;
  }
}

void NoteColourWritten() {
  if (!haveSavedAttribute) {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(Output(), &screen)) {
      savedAttribute = screen.wAttributes;
      haveSavedAttribute = 1;
    }
  }
  colourWritten = 1;
}

bool ColourShowing() { return colourWritten != 0; }

// The console takes Unicode text, and pipes get the program's own bytes: no
// line-drawing set is ever selected here.
void NoteLineDrawingUsed() {}

void ResetColours() {
  if (!colourWritten) return;
  if (haveSavedAttribute) {
    SetConsoleTextAttribute(Output(), savedAttribute);
  } else {
    static const char kReset[] = "\x1b[0m";
    DWORD written = 0;
    WriteFile(Output(), kReset, sizeof kReset - 1, &written, nullptr);
  }
  colourWritten = 0;
}

void NotePromptOpen(bool open) { promptOpen = open ? 1 : 0; }

void RestoreTerminal() {
  ResetColours();
  wantKeyMode = 0;
  LeaveKeyMode();
  if (promptOpen) {
    promptOpen = 0;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
  }
}

// Windows sends no signals: Ctrl-C and Ctrl-Break are Ctrl-Break, and the
// console's close, logoff and shutdown events end the process as Windows
// ends it (OnControl), leaving what a kill leaves.
void InstallStopHandlers() {}

int StopSignal() { return 0; }

const char* StopSignalText(int) { return "a signal"; }

void EndAsSignal(int signalNumber) { ExitProcess(static_cast<UINT>(128 + signalNumber)); }

void InstallSignalHandlers(void (*onBreak)()) {
  breakRequest = onBreak;
  if (breakEvent == nullptr) breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (mainThread == nullptr) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace host
