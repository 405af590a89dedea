// Game directories where owners work otherwise than on the operator's own
// disk, made for real: FAT and exFAT images mounted through FUSE (no owners,
// no links, no no-replace rename), a user namespace that does not map the
// files' owner, and an operator who is not root but a member of the game's
// group. Both programs, every file: each ends converted in place, never
// only under its temporary name, with the group and mode kept where the host
// allows it and one line on standard error for what it cannot keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace robustness;

// Runs a shell command quietly; true when it succeeded.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool Installed(const std::string& program) { return Shell("command -v " + program); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A FAT or exFAT image of 64 MiB in the scratch directory, mounted through
// FUSE on `mountPoint` for one test.
class FuseImage {
 public:
  enum class Kind { kFat, kExfat };

  FuseImage(Kind kind, const std::string& image, const std::string& mountPoint) : mountPoint_(mountPoint) {
    fs::create_directories(mountPoint);
    const bool fat = kind == Kind::kFat;
    const char* format = fat ? "mkfs.vfat" : "mkfs.exfat";
    const char* mounter = fat ? "fusefat" : "mount.exfat-fuse";
    if (!Installed(format) || !Installed(mounter)) {
      why_ = std::string(format) + " or " + mounter + " is not installed";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no /dev/fuse here";
      return;
    }
    if (!Shell("truncate -s 64M " + Quoted(image)) || !Shell(std::string(format) + " " + Quoted(image))) {
      why_ = std::string("cannot make the image with ") + format;
      return;
    }
    if (fat) {
      mounted_ = Shell("fusefat -o rw+ " + Quoted(image) + " " + Quoted(mountPoint));
    } else {
      // exfat-fuse wants a block device: a loop device over the image.
      FILE* pipe = popen(("losetup -f --show " + Quoted(image) + " 2>/dev/null").c_str(), "r");
      char device[64] = {};
      if (pipe != nullptr) {
        if (fgets(device, sizeof device, pipe) == nullptr) device[0] = '\0';
        pclose(pipe);
      }
      loopDevice_ = device;
      while (!loopDevice_.empty() && loopDevice_.back() == '\n') loopDevice_.pop_back();
      mounted_ = !loopDevice_.empty() &&
                 Shell("mount.exfat-fuse -o umask=022 " + loopDevice_ + " " + Quoted(mountPoint));
    }
    if (!mounted_) why_ = std::string("cannot mount the image with ") + mounter;
  }

  ~FuseImage() {
    if (mounted_ && !Shell("fusermount -u " + Quoted(mountPoint_))) {
      Shell("umount -l " + Quoted(mountPoint_));
    }
    if (!loopDevice_.empty()) Shell("losetup -d " + loopDevice_);
  }

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string mountPoint_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string why_;
};

struct FsCase {
  std::string name;
  FuseImage::Kind kind;
  const ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

void WriteGameFor(const ProgramUnderTest& program, const std::string& game) {
  program.writeGame(game, {300, {{"USERS", 250}, {"NPCS", 30}}}, 21);
}

// The closing line of a complete run, as a line of its own.
std::string SuccessLine(const ProgramUnderTest& program) { return "\n" + program.doneLine + "\n"; }

class FileSystemsWithoutOwners : public testing::TestWithParam<FsCase> {};

// A whole run on the mounted disk, where `replaceable` says whether a name
// can be replaced in one step (these FUSE drivers can; else the rename over
// each name is refused as such a file system refuses it, and each old file
// steps aside under its kept name on the real disk, its converted file
// takes the name, the kept file goes): every file converted in place.
void ConvertOnDisk(const FsCase& c, bool replaceable) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  const FuseImage disk(c.kind, scratch.At("disk.img"), game);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();

  WriteGameFor(*c.program, game);
  const GameFiles old = ReadGameFiles(game);
  std::string plan;
  for (const testing_support::ConvertedFile& file : c.program->files) {
    plan += "rename:" + file.name + ".TMP:1:EPERM;";
  }
  const std::string log = scratch.At("fault.log");
  const testing_support::RunResult run = replaceable
                                             ? RunIn(c.program->path(), game, "y ")
                                             : RunIn(c.program->faultyPath(), game, "y ",
                                                     {{"QUELMYR_FAULTS", plan}, {"QUELMYR_FAULT_LOG", log}});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(SuccessLine(*c.program)), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("File-Alert"), std::string::npos) << run.output;
  EXPECT_EQ(DifferencesFrom(game, c.program->ConvertedFrom(old)), "") << run.output;
  if (!replaceable) {
    const Bytes strikes = ReadFile(log);
    EXPECT_EQ(static_cast<std::size_t>(std::count(strikes.begin(), strikes.end(), '\n')),
              c.program->files.size())
        << "a rename over each name was refused";
  }
}

TEST_P(FileSystemsWithoutOwners, ConvertEveryFileInPlace) { ConvertOnDisk(GetParam(), true); }

TEST_P(FileSystemsWithoutOwners, ConvertEveryFileInPlaceWhereNoNameCanBeReplaced) {
  ConvertOnDisk(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Images, FileSystemsWithoutOwners,
                         testing::ValuesIn(testing_support::ForEachProgram<FsCase>(
                             {{"OnFat", FuseImage::Kind::kFat}, {"OnExfat", FuseImage::Kind::kExfat}})),
                         testing_support::CaseName());

// The files the program converts, below the game directory.
std::vector<std::string> FilesOf(const ProgramUnderTest& program) {
  std::vector<std::string> paths;
  for (const testing_support::ConvertedFile& file : program.files) paths.push_back(file.Path());
  return paths;
}

// `program` run in `game` through a wrapper (unshare, setpriv) that starts
// it, answering yes.
testing_support::RunResult RunThrough(const std::string& wrapper, std::vector<std::string> arguments,
                                      const ProgramUnderTest& program, const std::string& game) {
  testing_support::RunOptions options;
  options.program = wrapper;
  arguments.push_back(program.path());
  options.arguments = std::move(arguments);
  options.directory = game;
  options.input = "y ";
  return testing_support::RunProgram(options);
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// The files' owner and group are not mapped in the user namespace the
// program runs in (they show as the overflow ids): the owner cannot be
// kept, which it says, and every file is converted all the same.
TEST(ForeignOwners, UnmappedOwnerInAUserNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
  if (!Installed("unshare") || !Shell("unshare -U -r true")) {
    GTEST_SKIP() << "user namespaces are not available here";
  }
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    const std::string game = scratch.At("game");
    WriteGameFor(program, game);
    const GameFiles old = ReadGameFiles(game);
    // Owned by an id the namespace does not map; open to everyone, so that
    // the namespace's root may still convert them. The directories are
    // root's, which the namespace maps, and only root can write them: root
    // works in them as root.
    for (const std::string& dir : {game, game + "/DATA"}) ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    for (const std::string& file : FilesOf(program)) {
      const std::string path = game + "/" + file;
      ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    const testing_support::RunResult run = RunThrough("/usr/bin/unshare", {"-U", "-r"}, program, game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("File-Alert"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("cannot keep the owner"), std::string::npos) << run.errors;
    EXPECT_EQ(DifferencesFrom(game, program.ConvertedFrom(old)), "") << run.output;
    for (const std::string& file : FilesOf(program)) {
      EXPECT_EQ(StatOf(game + "/" + file).st_mode & 07777, 0666u) << file << ": the mode is kept";
    }
  }
}

// A member of the game's group who is not root converts the game's
// root:game files of mode 660: the files keep the group and the mode, so the
// game's own account can still read them; the owner, which only root may
// give, is reported. An old file that is a link to a file elsewhere: the
// converted file takes the owner and mode of the file the link points to.
TEST(ForeignOwners, OperatorWhoIsAGroupMemberKeepsTheGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another operator needs root";
  if (!Installed("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  constexpr uid_t kOperator = 4600;
  constexpr gid_t kGame = 4700;
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    testing_support::TempDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string game = scratch.At("game");
    WriteGameFor(program, game);
    const std::vector<std::string> files = FilesOf(program);
    // The last file is a link to a file outside DATA, as an installation
    // that keeps a file on another disk has it.
    const std::string& linked = files.back();
    fs::create_directories(scratch.At("elsewhere"));
    const std::string target = scratch.At("elsewhere/" + fs::path(linked).filename().string());
    fs::rename(game + "/" + linked, target);
    fs::create_symlink(target, game + "/" + linked);
    const GameFiles old = ReadGameFiles(game);
    for (const std::string& dir : {game, game + "/DATA"}) {
      ASSERT_EQ(chown(dir.c_str(), 0, kGame), 0);
      ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
    }
    for (const std::string& file : files) {
      const std::string path = file == linked ? target : game + "/" + file;
      ASSERT_EQ(chown(path.c_str(), 0, kGame), 0);
      ASSERT_EQ(chmod(path.c_str(), file == linked ? 0664 : 0660), 0);
    }
    const testing_support::RunResult run =
        RunThrough("/usr/bin/setpriv",
                   {"--reuid=" + std::to_string(kOperator), "--regid=" + std::to_string(kOperator),
                    "--groups=" + std::to_string(kGame), "--"},
                   program, game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("File-Alert"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("cannot keep the owner (uid 0)"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("cannot keep the group"), std::string::npos) << run.errors;
    EXPECT_EQ(DifferencesFrom(game, program.ConvertedFrom(old)), "") << run.output;
    for (const std::string& file : files) {
      const struct stat info = StatOf(game + "/" + file);
      EXPECT_TRUE(S_ISREG(info.st_mode)) << file << " is the converted file, not a link";
      EXPECT_EQ(info.st_gid, kGame) << file << ": the game's group is kept";
      EXPECT_EQ(info.st_mode & 07777, file == linked ? 0664u : 0660u) << file << ": the mode is kept";
    }
    EXPECT_TRUE(ReadFile(target) == old.Of(program.files.back().name)) << "the link's target stays as it was";
  }
}

}  // namespace
