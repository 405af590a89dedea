/*
 * Gives a test its own directory tree and removes it in the destructor. File access goes through
 * At(), which puts the relative path below the directory made by the constructor. Setup and
 * reading throw on failure, while both destructors ignore errors, since an exception leaving them
 * would end the test program.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "file_bytes.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable string, which then holds
  // the real path.
  std::string pattern = (fs::temp_directory_path() / "quelmyr-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and directories must not keep the tree from going.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Setting permissions follows links, and a link may lead outside the tree. A directory gets
    // its rights here before the next increment descends into it.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& relative, const Bytes& bytes) const { WriteFile(At(relative), bytes); }

void TempDir::Write(const std::string& relative, const std::string& text) const {
  Write(relative, Bytes(text.begin(), text.end()));
}

Bytes TempDir::Read(const std::string& relative) const {
  if (!std::ifstream(At(relative), std::ios::binary)) throw std::runtime_error("cannot read " + At(relative));
  return ReadFile(At(relative));
}

bool TempDir::Exists(const std::string& relative) const {
  std::error_code ignored;
  // The link itself is looked at, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(At(relative), ignored));
}

std::vector<std::string> TempDir::List(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(At(relative))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ASSERT_EQ returns from this function only: the caller runs on after a failure.
void MakeReadOnly(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0) << path; }

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory)
    : previous_(fs::current_path().string()) {
  fs::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace testing_support
