// The terminal's mode while the program runs: keys are read one at a time
// without echo and without Enter. Every routine here may be called from a
// signal handler.
#pragma once

namespace host {

// Takes the terminal's settings (once, before any change) and turns off
// line input and echo; output processing stays, so line ends still work.
void EnterKeyMode();

// Sets key mode again after the program was stopped and continued.
void ReenterKeyMode();

// Puts back the settings taken by EnterKeyMode().
void LeaveKeyMode();

// Notes that a colour sequence is being written to the standard output.
void NoteColourWritten();

// True from NoteColourWritten() until the next ResetColours(): a colour of
// the program's shows. After a reset (at a stop, or for the run-time error
// report) the next text sets its colour again.
bool ColourShowing();

// Notes that the terminal is sent box-drawing lines from its line-drawing
// set (POSIX hosts): a reset then selects the ASCII set as well, so that a
// line cut short by a signal leaves no line-drawing letters to the shell.
void NoteLineDrawingUsed();

// Gives the terminal its own colours back (SGR 0), if any of the program's
// were written.
void ResetColours();

// Notes that a prompt shown through standard error (the question or key
// pause, for an operator whose screen goes elsewhere) waits at the end of
// its line there (true), or that its line was ended (false). A way out ends
// that line, so that what comes after it starts a line of its own.
void NotePromptOpen(bool open);

// Resets the colours, if any were written, and the terminal's settings, and
// ends the line of a prompt left open.
void RestoreTerminal();

// The requests from outside to stop the run, taken from the very start of
// the program: SIGTERM (a request to end), SIGHUP (the terminal or the ssh
// session went away), SIGXFSZ (the account's file size limit) and, until
// the console takes Ctrl-Break, SIGINT. The handler only notes the signal;
// the run stops at its next safe point (StopSignal). SIGPIPE is ignored.
// Windows has none of them: its console's events are its own.
void InstallStopHandlers();

// The signal that asked the run to stop, or 0 while none has.
int StopSignal();

// The signal's name and what sends it, for the line that says why the run
// stopped: "SIGTERM (a request to end the program)".
const char* StopSignalText(int signalNumber);

// Ends the process as the signal would have ended it (its status is then
// 128 plus the signal's number), without a core file.
[[noreturn]] void EndAsSignal(int signalNumber);

// Ctrl-Break (which calls `onBreak`, from the signal handler) in place of
// SIGINT's stop request, SIGQUIT, stop and continue.
void InstallSignalHandlers(void (*onBreak)());

}  // namespace host
