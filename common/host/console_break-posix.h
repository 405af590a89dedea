// Between the signal handlers (Ctrl-Break, and a request to stop) and the
// key reads of a POSIX terminal: a pipe that they write to, so that a wait
// for a key wakes even when the signal came just before the wait began.
// Used only by the POSIX host layer.
#pragma once

namespace host {

// The pipe's read end, made by InstallStopHandlers(); -1 before, and where
// it could not be made. DrainBreakWake() empties it.
int BreakWakeDescriptor();
void DrainBreakWake();

}  // namespace host
