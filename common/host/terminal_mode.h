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

// Resets the colours, if any were written, and the terminal's settings.
void RestoreTerminal();

// Ctrl-Break (which calls `onBreak`, from the signal handler), termination
// signals, stop and continue, and SIGPIPE ignored.
void InstallSignalHandlers(void (*onBreak)());

}  // namespace host
