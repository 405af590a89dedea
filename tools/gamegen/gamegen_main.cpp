// quelmyr-gamegen DIR [--mail N] [--users N] [--npcs N] [--kings N] [--seed S] [--overwrite]
// quelmyr-gamegen --record-sizes
// quelmyr-gamegen --help
//
// Writes a synthetic game directory of release 0.15: the mail file in the
// 0.14/0.15 layout, the online list and intro screens, and the users, non-player
// character and king files, whose layout 0.16 did not change. convert16 and
// then convert17 upgrade it to 0.17. A directory that is not empty (a real
// game, an upgraded one) is refused unless --overwrite says to write the
// game's files over what is there. --record-sizes prints each file's record
// size before and after its upgrade, for the scripts that check a converted
// game by its files' sizes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "gamegen.h"
#include "record_layouts.h"

namespace {

constexpr const char kUsage[] =
    "usage: quelmyr-gamegen DIR [--mail N] [--users N] [--npcs N] [--kings N] "
    "[--seed S] [--overwrite]\n";

// The answer to --help: the usage and what each option does.
constexpr const char kHelp[] =
    "Writes a synthetic Quelmyr game directory of release 0.15 to DIR, for trying\n"
    "and testing the upgrade: the mail file in the 0.14/0.15 layout, the online list\n"
    "and intro screens, and the users, non-player character and king files.\n"
    "\n"
    "  --mail N      mail records (40 unless given)\n"
    "  --users N     user records (25)\n"
    "  --npcs N      non-player character records (12)\n"
    "  --kings N     king records (3)\n"
    "  --seed S      the seed of the records' contents (1)\n"
    "  --overwrite   write the game's files over what DIR holds; without it, a\n"
    "                directory that is not empty is refused\n"
    "  --record-sizes\n"
    "                print each file's path and its record size before and after\n"
    "                the upgrade, a file a line, and exit\n"
    "  --help        show this text and exit\n";

// The answer to --record-sizes: "DATA/MAIL.DAT 1135 1436", a file a line.
int PrintRecordSizes() {
  using namespace reference;
  const bool written =
      std::printf(
          "DATA/MAIL.DAT %zu %zu\nDATA/USERS.DAT %zu %zu\nDATA/NPCS.DAT %zu %zu\n"
          "DATA/KING.DAT %zu %zu\n",
          kMailV15, kMailV16, kPlayerV16, kPlayerV17, kPlayerV16, kPlayerV17, kKingV16, kKingV17) > 0;
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  int counts[4] = {40, 25, 12, 3};  // mail, users, npcs, kings
  const char* const options[4] = {"--mail", "--users", "--npcs", "--kings"};
  std::uint64_t seed = 1;
  bool overwrite = false;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      const bool written = std::fputs(kUsage, stdout) >= 0 && std::fputs(kHelp, stdout) >= 0;
      return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--record-sizes") == 0) return PrintRecordSizes();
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
    std::fputs(kUsage, stderr);
    std::fputs("Try 'quelmyr-gamegen --help' for more information.\n", stderr);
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
