// Between the Ctrl-Break signal handler and the key reads of a POSIX
// terminal: a pipe that Ctrl-Break writes to, so that a wait for a key wakes
// even when the break came just before the wait began. Used only by the
// POSIX host layer.
#pragma once

namespace host {

// The pipe's read end, made by InstallSignalHandlers(); -1 before, and where
// it could not be made. DrainBreakWake() empties it.
int BreakWakeDescriptor();
void DrainBreakWake();

}  // namespace host
