#include "game_account.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace robustness {

PassableScratch::PassableScratch() { chmod(path().c_str(), 0755); }

void GiveTo(const std::string& directory, uid_t uid) {
  ASSERT_EQ(lchown(directory.c_str(), uid, uid), 0) << directory;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
  }
}

}  // namespace robustness
