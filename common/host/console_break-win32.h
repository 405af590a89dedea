// Between the console control handler and the key reads of the Windows
// console: Ctrl-C and Ctrl-Break set this event, so that a wait for a key
// ends at once. Used only by the Windows host layer.
#pragma once

#include <windows.h>

namespace host {

// A manual-reset event, made by InstallSignalHandlers(); nullptr before.
HANDLE BreakEvent();

}  // namespace host
