#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"

#ifndef QUELMYR_VERSION
#define QUELMYR_VERSION "unknown"
#endif
#ifndef QUELMYR_COPYRIGHT_LINE
#define QUELMYR_COPYRIGHT_LINE "Copyright (c) The Quelmyr converters authors"
#endif

void StartProgram(int argc, char** argv, const ProgramInfo& info) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n%s\nLicensed under the MIT License, without warranty of any kind.\n",
                  info.name, QUELMYR_VERSION, QUELMYR_COPYRIGHT_LINE);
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
  StartConsole();
}
