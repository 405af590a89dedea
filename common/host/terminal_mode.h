// The terminal's mode while the program runs: keys are read one at a time
// without echo and without Enter. Every routine here may be called from a
// signal handler.
#pragma once

// Takes the terminal's settings (once, before any change) and turns off
// line input and echo; output processing stays, so line ends still work.
void EnterKeyMode();

// Sets key mode again after the program was stopped and continued.
void ReenterKeyMode();

// Puts back the settings taken by EnterKeyMode().
void LeaveKeyMode();

// Notes that a colour sequence was written to the standard output.
void NoteColourWritten();

// Resets the colours, if any were written.
void ResetColours();

// Resets the colours, if any were written, and the terminal's settings.
void RestoreTerminal();

// Ctrl-Break, termination signals, stop and continue, and SIGPIPE ignored.
void InstallSignalHandlers();

// A descriptor that becomes readable when Ctrl-Break is pressed, so that a
// wait for a key wakes even when the break came just before the wait began;
// -1 before the handlers are installed. DrainBreakWake() empties it.
int BreakWakeDescriptor();
void DrainBreakWake();
