// quelmyr-gamegen DIR [--mail N] [--users N] [--npcs N] [--kings N] [--seed S] [--overwrite]
//
// Writes a synthetic game directory of release 0.15: the mail file in the
// 0.14/0.15 layout, the online list and intro screens, and the users, non-player
// character and king files, whose layout 0.16 did not change. convert16 and
// then convert17 upgrade it to 0.17. A directory that is not empty (a real
// game, an upgraded one) is refused unless --overwrite says to write the
// game's files over what is there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "gamegen.h"

int main(int argc, char** argv) {
  std::string directory;
  int counts[4] = {40, 25, 12, 3};  // mail, users, npcs, kings
  const char* const options[4] = {"--mail", "--users", "--npcs", "--kings"};
  std::uint64_t seed = 1;
  bool overwrite = false;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    bool known = false;
    for (int k = 0; k < 4; ++k) {
      if (std::strcmp(argv[i], options[k]) == 0 && i + 1 < argc) {
        counts[k] = std::atoi(argv[++i]);
        known = true;
      }
    }
    if (known) continue;
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--overwrite") == 0) {
      overwrite = true;
    } else if (argv[i][0] != '-' && directory.empty()) {
      directory = argv[i];
    } else {
      usage = true;
    }
  }
  for (int count : counts) usage = usage || count < 0;
  if (directory.empty() || usage) {
    std::fprintf(stderr,
                 "usage: quelmyr-gamegen DIR [--mail N] [--users N] [--npcs N] [--kings N] "
                 "[--seed S] [--overwrite]\n");
    return 2;
  }
  std::error_code error;
  if (!overwrite && std::filesystem::exists(directory, error) &&
      !(std::filesystem::is_directory(directory, error) && std::filesystem::is_empty(directory, error))) {
    std::fprintf(stderr,
                 "quelmyr-gamegen: %s is there and not empty: nothing written. Name a new or empty "
                 "directory, or add --overwrite to write the game's files over what is there.\n",
                 directory.c_str());
    return 1;
  }
  try {
    gamegen::WriteGameV15(directory, counts[0], seed);
    gamegen::WritePlayerFilesV16(directory, counts[1], counts[2], counts[3], seed);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quelmyr-gamegen: %s\n", failure.what());
    return 1;
  }
  std::printf(
      "Wrote a release 0.15 game directory to %s: %d mail records, %d users, %d non-player "
      "characters, %d king records\n",
      directory.c_str(), counts[0], counts[1], counts[2], counts[3]);
  return 0;
}
