// A disk that reports no size at all (no blocks: a tmpfs without a limit, a
// ramfs, as some FUSE drivers report theirs): the room check cannot tell
// the free space, says so in one line (a note of the check, a warning of
// the run) and goes on, instead of taking the disk for a full one. Made for
// real with mount(2).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/system.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::PrintTo;

// A file system of `type` mounted on a directory for one test.
class ScopedMount {
 public:
  ScopedMount(const std::string& directory, const char* type, const char* options) : directory_(directory) {
    fs::create_directories(directory);
    mounted_ = mount("none", directory.c_str(), type, 0, options) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~ScopedMount() {
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool mounted() const { return mounted_; }
  std::string why() const { return host::HostErrorText(error_); }

 private:
  std::string directory_;
  bool mounted_ = false;
  int error_ = 0;
};

struct UnsizedCase {
  std::string name;
  const char* type;
  const char* options;
  const ProgramUnderTest* program = nullptr;
};

class UnsizedDisk : public testing::TestWithParam<UnsizedCase> {};

const testing_support::GameSize kGameSize = {30, {{"USERS", 5}, {"NPCS", 4}, {"KING", 3}}};

// The line, without its end, of a room check that cannot tell the free
// space of a disk without a size.
const std::string kCannotTell =
    "DATA: the free space cannot be told \\(the file system reports no size\\); the temporary files need "
    "[0-9,]+ bytes at the most: make sure that there is room";

TEST_P(UnsizedDisk, CheckSaysSoAndTheRunConvertsEveryFile) {
  const UnsizedCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "mounting a " << c.type << " needs root";
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  const ScopedMount disk(game, c.type, c.options);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a " << c.type << " here: " << disk.why();
  struct statvfs info {};
  ASSERT_EQ(statvfs(game.c_str(), &info), 0);
  if (info.f_blocks != 0) GTEST_SKIP() << "this kernel's " << c.type << " reports a size";
  c.program->writeGame(game, kGameSize, 7);
  const GameFiles old = ReadGameFiles(game);

  const testing_support::RunResult check = RunWith(c.program->path(), game, {"--check"});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_TRUE(std::regex_search(check.output, std::regex("(^|\n)" + kCannotTell + "\\.\n"))) << check.output;
  EXPECT_EQ(check.output.find(" free; "), std::string::npos) << check.output;
  EXPECT_EQ(check.errors, "");

  const testing_support::RunResult run = RunWith(c.program->path(), game, {"--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("\n" + c.program->doneLine + "\n"), std::string::npos) << run.output;
  // One line says so (a ramfs has no leases either, which another line says).
  const std::regex line(c.program->name + ": warning: " + kCannotTell);
  int saying = 0;
  std::istringstream errors(run.errors);
  for (std::string each; std::getline(errors, each);) saying += std::regex_match(each, line) ? 1 : 0;
  EXPECT_EQ(saying, 1) << run.errors;
  EXPECT_EQ(run.errors.find("No file was touched"), std::string::npos) << run.errors;
  EXPECT_EQ(DifferencesFrom(game, c.program->ConvertedFrom(old)), "") << run.output << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Disks, UnsizedDisk,
                         testing::ValuesIn(testing_support::ForEachProgram<UnsizedCase>({
                             {"OnTmpfsWithoutALimit", "tmpfs", "size=0,mode=0755"},
                             {"OnRamfs", "ramfs", "mode=0755"},
                         })),
                         testing_support::CaseName());

}  // namespace
