// The terminal's mode and the signals that restore it, on a POSIX host. The
// wake pipe and the end without a core file take the host's own calls
// through the table of system calls.
#include "terminal_mode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "console_break-posix.h"
#include "posix_calls.h"

namespace host {
namespace {

// What Ctrl-Break asks for, handed in by the console.
void (*breakRequest)() = nullptr;

struct termios savedSettings;
volatile std::sig_atomic_t haveSavedSettings = 0;
volatile std::sig_atomic_t keyModeOn = 0;
volatile std::sig_atomic_t wantKeyMode = 0;
volatile std::sig_atomic_t colourWritten = 0;
volatile std::sig_atomic_t lineDrawingUsed = 0;
volatile std::sig_atomic_t promptOpen = 0;

void ApplyKeyMode() {
  struct termios keys = savedSettings;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) keyModeOn = 1;
}

int breakWake[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;

// Wakes a wait for a key, so that the request is taken at once.
void WakeKeyWait() {
  if (breakWake[1] >= 0) {
    const int saved = errno;
    ssize_t ignored = write(breakWake[1], "", 1);
    (void)ignored;
    errno = saved;
  }
}

void OnBreak(int) {
  if (breakRequest != nullptr) breakRequest();
  WakeKeyWait();
}

// The first request is the one the run stops for.
void OnStopRequest(int signalNumber) {
  if (stopSignal == 0) stopSignal = signalNumber;
  WakeKeyWait();
}

void OnTerminate(int signalNumber) {
  RestoreTerminal();
  // The signal is blocked while its handler runs; with the default action
  // back it ends the program as soon as the handler returns.
  std::signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// The shell gets the terminal back as it was, its own colours included; the
// program's next text sets its colour again once it goes on. The mode goes
// back first: whoever sees the reset of the colours sees the shell's mode.
void OnStop(int) {
  LeaveKeyMode();
  ResetColours();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  ReenterKeyMode();
}

void OnContinue(int) { ReenterKeyMode(); }

void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting key read returns
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void EnterKeyMode() {
  if (!isatty(STDIN_FILENO)) return;
  if (!haveSavedSettings) {
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
    haveSavedSettings = 1;
  }
  wantKeyMode = 1;
  ApplyKeyMode();
}

void ReenterKeyMode() {
  if (wantKeyMode && haveSavedSettings) ApplyKeyMode();
}

void LeaveKeyMode() {
  if (keyModeOn && haveSavedSettings) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    keyModeOn = 0;
  }
}

void NoteColourWritten() { colourWritten = 1; }

bool ColourShowing() { return colourWritten != 0; }

void NoteLineDrawingUsed() { lineDrawingUsed = 1; }

void ResetColours() {
  if (colourWritten) {
    static const char kReset[] = "\x1b(B\x1b[0m";  // the ASCII set, then SGR 0
    const char* reset = lineDrawingUsed ? kReset : kReset + 3;
    const int saved = errno;
    ssize_t ignored = write(STDOUT_FILENO, reset, std::strlen(reset));
    (void)ignored;
    errno = saved;
    colourWritten = 0;
  }
}

void NotePromptOpen(bool open) { promptOpen = open ? 1 : 0; }

void RestoreTerminal() {
  ResetColours();
  wantKeyMode = 0;
  LeaveKeyMode();
  if (promptOpen) {
    promptOpen = 0;
    const int saved = errno;
    ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    errno = saved;
  }
}

int BreakWakeDescriptor() { return breakWake[0]; }

void DrainBreakWake() {
  if (breakWake[0] < 0) return;
  char drained[16];
  while (read(breakWake[0], drained, sizeof drained) > 0) {
  }
}

void InstallStopHandlers() {
  if (breakWake[0] < 0 && posixCalls.nonBlockingPipe(breakWake) != 0) {
    breakWake[0] = breakWake[1] = -1;  // waits then rely on the interrupted call alone
  }
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGXFSZ, SIGINT}) Handle(signalNumber, OnStopRequest);
  std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return stopSignal; }

const char* StopSignalText(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return "SIGTERM (a request to end the program)";
    case SIGHUP:
      return "SIGHUP (its terminal or session went away)";
    case SIGXFSZ:
      return "SIGXFSZ (a file reached the size limit set for this account)";
    case SIGINT:
      return "SIGINT (an interrupt)";
    default:
      return "a signal";
  }
}

void EndAsSignal(int signalNumber) {
  // SIGXFSZ's default action would leave a core file in the game directory.
  posixCalls.setDumpable(0);
  const struct rlimit none { 0, 0 };
  setrlimit(RLIMIT_CORE, &none);
  std::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);  // a signal the host would not end the process with
}

void InstallSignalHandlers(void (*onBreak)()) {
  breakRequest = onBreak;
  InstallStopHandlers();
  Handle(SIGINT, OnBreak);
  Handle(SIGQUIT, OnTerminate);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
}

}  // namespace host
