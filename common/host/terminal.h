// The console device on the host's own terminal or pipes.
#pragma once

#include "console_device.h"

namespace host {

// Made once, with the signal handlers installed (Ctrl-Break, termination,
// stop and continue; SIGPIPE ignored). `onBreak` is what Ctrl-Break asks
// for; it is called from a signal handler or the console's control thread.
ConsoleDevice* TerminalConsole(void (*onBreak)());

}  // namespace host
