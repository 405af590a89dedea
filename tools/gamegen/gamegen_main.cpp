// quelmyr-gamegen DIR [--mail N] [--seed S]: writes a synthetic game
// directory of release 0.15 for convert16.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "gamegen.h"

int main(int argc, char** argv) {
  std::string directory;
  int mail = 40;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mail") == 0 && i + 1 < argc) {
      mail = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (argv[i][0] != '-' && directory.empty()) {
      directory = argv[i];
    } else {
      directory.clear();
      break;
    }
  }
  if (directory.empty() || mail < 0) {
    std::fprintf(stderr, "usage: quelmyr-gamegen DIR [--mail N] [--seed S]\n");
    return 2;
  }
  try {
    gamegen::WriteGameV15(directory, mail, seed);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quelmyr-gamegen: %s\n", failure.what());
    return 1;
  }
  std::printf("Wrote a release 0.15 game directory with %d mail records to %s\n", mail,
              directory.c_str());
  return 0;
}
