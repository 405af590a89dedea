/*
 * Gives a test a second, unprivileged account to work with while the test itself runs as root. A
 * test first asks whether such an account can be used here, then makes a scratch directory others
 * can pass, hands the game in it to a uid, and starts commands under that uid through setpriv. A
 * program in a directory closed to others is first copied into the scratch directory, judged by
 * the same walk up its parent directories that the launcher check uses.
 */
#include "game_account.h"

#include "programs.h"
#include "robustness_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace robustness {

PassableScratch::PassableScratch() { chmod(path().c_str(), 0755); }

void GiveTo(const std::string& directory, uid_t uid) {
  // lchown changes a link itself, so a link planted in the game never passes its target to the
  // account; the iterator does not descend through directory links either.
  ASSERT_EQ(lchown(directory.c_str(), uid, uid), 0) << directory;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
  }
}

testing_support::RunResult RunAsAccount(uid_t uid, const std::vector<std::string>& command,
                                        const std::string& directory, const std::string& keys,
                                        const std::vector<std::pair<std::string, std::string>>& environment) {
  // setpriv reads its own options up to the first other word, so these must stand before the
  // command. Without --clear-groups the process would keep root's supplementary groups.
  std::vector<std::string> words = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                    "--clear-groups"};
  words.insert(words.end(), command.begin(), command.end());
  return RunWith(FindProgram("setpriv"), directory, words, keys, environment);
}

std::string WhyNoSecondAccount() {
  if (geteuid() != 0) return "running as a second account needs root";
  if (FindProgram("setpriv").empty()) return "setpriv is not installed";
  // A launcher (qemu-user) opens the target's programs after the account is
  // taken, so the account must reach them itself.
  if (const char* launcher = std::getenv("QUELMYR_TEST_LAUNCHER"); launcher != nullptr && *launcher != '\0') {
    return WhyTheAccountCannotReach(testing_support::Programs().front().path());
  }
  return "";
}

std::string WhyTheAccountCannotReach(const std::string& path) {
  // Climbs from the program's directory to the root: for /srv/build/tool it tests /srv/build, /srv
  // and /. One directory without the execute bit for others ends the walk, as does one that stat
  // cannot read.
  for (std::filesystem::path on = std::filesystem::absolute(path).parent_path();; on = on.parent_path()) {
    struct stat info;
    if (stat(on.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return "another account cannot pass through " + on.string() + " to reach " + path;
    }
    if (on == on.root_path()) return "";
  }
}

std::string StartableByAnyAccount(const std::string& path, const PassableScratch& scratch) {
  if (WhyTheAccountCannotReach(path).empty()) return path;
  std::string copy = scratch.At(std::filesystem::path(path).filename().string());
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  return copy;
}

}  // namespace robustness
