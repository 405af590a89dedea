#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "host/diagnostics.h"
#include "host/game_lock.h"
#include "host/host_error_text.h"

#ifndef QUELMYR_VERSION
#define QUELMYR_VERSION "unknown"
#endif

namespace {

// One conversion at a time in a game directory. A copy that finds another
// one at work touches nothing; where the file system cannot lock at all,
// the run goes on and says so.
void TakeGameLock() {
  const host::GameLock lock = host::LockGameDirectory();
  switch (lock.state) {
    case host::LockState::kTaken:
      return;
    case host::LockState::kBusy:
      host::WriteDiagnostic(
          "Another conversion is running in this game directory. No file was touched.");
      std::exit(kGameDirectoryBusyStatus);
    case host::LockState::kUnavailable:
      host::WriteDiagnostic("warning: the game directory cannot be locked (" +
                            host::HostErrorText(lock.hostError) +
                            "); make sure that no other conversion runs in it");
      return;
  }
}

}  // namespace

void StartProgram(int argc, char** argv, const ProgramInfo& info) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", info.name, QUELMYR_VERSION);
      std::exit(0);
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: %s\n"
          "%s\n"
          "Run it in the game's directory, after making a backup. It asks before it\n"
          "changes anything; answer Y to convert, N or Enter to leave the files as they are.\n"
          "\n"
          "  --help     show this text and exit\n"
          "  --version  show the version and exit\n"
          "\n"
          "Exit status 0 is an ordinary end, declining included. See man %s for the\n"
          "files it touches, the closing messages and the other exit statuses.\n",
          info.name, info.purpose, info.name);
      std::exit(0);
    }
  }
  host::SetDiagnosticsProgram(info.name);
  TakeGameLock();
  StartConsole();
}
