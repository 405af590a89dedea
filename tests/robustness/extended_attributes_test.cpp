// Old files with more extended attributes than a converted file takes, made
// for real on a tmpfs (which holds values of 64 KiB and any number of
// names): the converted file keeps the ACL entries whatever else the old
// file holds, and the other attributes up to 1 MiB with their names; one
// line on standard error names what it does not keep, the conversion ends
// as a complete run does, and the program's memory stays small however much
// the old file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/system.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;

// A run of a program answering Yes, with the peak of its resident memory
// as the host counted it.
struct MeasuredRun {
  int exitCode = -1;  // -1 when it did not exit by itself
  std::string output;
  std::string errors;
  long peakKiB = 0;
};

MeasuredRun RunMeasured(const std::string& program, const std::string& directory,
                        const std::string& scratch) {
  MeasuredRun run;
  const std::string outPath = scratch + "/run.out";
  const std::string errPath = scratch + "/run.err";
  int keys[2];
  if (pipe(keys) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || chdir(directory.c_str()) != 0 || dup2(keys[0], 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
      _exit(127);
    }
    close(keys[1]);
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    char* const environment[] = {const_cast<char*>("LC_ALL=C"), const_cast<char*>("PATH=/usr/bin:/bin"),
                                 nullptr};
    execve(program.c_str(), arguments, environment);
    _exit(127);
  }
  close(keys[0]);
  if (pid < 0) {
    close(keys[1]);
    return run;
  }
  const std::string answer = "y ";
  if (write(keys[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
    run.errors = "(no keys)";
  close(keys[1]);
  int status = 0;
  struct rusage usage {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended = 0;
  while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ended = wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.peakKiB = usage.ru_maxrss;
  const Bytes out = ReadFile(outPath);
  const Bytes err = ReadFile(errPath);
  run.output.assign(out.begin(), out.end());
  run.errors += std::string(err.begin(), err.end());
  return run;
}

// A value that tells its attribute by its name, so that a value that took
// the wrong name, or was cut, shows.
std::string ValueOf(const std::string& name, std::size_t size) {
  std::string value(size, '\0');
  for (std::size_t i = 0; i < size; ++i) value[i] = name[i % name.size()];
  return value;
}

std::string Value(const std::string& path, const std::string& name) {
  const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) return "(none)";
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
  return got < 0 ? "(none)" : value.substr(0, static_cast<std::size_t>(got));
}

// The names a file's list holds, in the host's order; empty when it
// cannot be read.
std::vector<std::string> UserNames(const std::string& path) {
  const ssize_t size = listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return {};
  std::string list(static_cast<std::size_t>(size), '\0');
  const ssize_t got = listxattr(path.c_str(), list.data(), list.size());
  std::vector<std::string> names;
  for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
    const std::string name = list.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) == 0) names.push_back(name);
  }
  return names;
}

// `count` attributes named by `pattern` and their number, of `size` bytes each.
struct Group {
  const char* pattern;
  int count;
  std::size_t size;
};

enum class Line {
  kNone,          // everything is kept
  kPastTheBound,  // what is past 1 MiB is named
  kListUnread,    // the list of names is longer than the host lists
};

struct BoundCase {
  std::string name;
  std::vector<Group> attributes;  // given to each file the program converts
  std::size_t kept;               // how many of them each converted file keeps
  Line line;
  const ProgramUnderTest* program = nullptr;
};

using testing_support::PrintTo;

std::string NameOf(const Group& group, int index) {
  char name[64];
  std::snprintf(name, sizeof name, group.pattern, index);
  return name;
}

class ExtendedAttributeBound : public testing::TestWithParam<BoundCase> {};

TEST_P(ExtendedAttributeBound, AclAlwaysKeptOthersUpToTheBoundTheRestNamedInOneLine) {
  const BoundCase& c = GetParam();
  const ProgramUnderTest& program = *c.program;
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (FindProgram("setfacl").empty()) GTEST_SKIP() << "setfacl is not installed (scripts/test installs it)";
  testing_support::TempDir scratch;
  // Room for the attributes of every file: a tmpfs gives them 1 KiB for
  // each inode it may hold.
  const ScopedTmpfs disk(scratch.At("disk"), "size=64m,nr_inodes=400000");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.why();
  const std::string game = scratch.At("disk/game");
  const std::string plain = scratch.At("disk/plain");
  program.writeGame(game, {300, {{"USERS", 250}, {"NPCS", 30}}}, 27);
  program.writeGame(plain, {300, {{"USERS", 250}, {"NPCS", 30}}}, 27);
  const GameFiles old = ReadGameFiles(game);

  std::vector<std::string> acls;
  std::vector<std::vector<std::string>> listed;  // each old file's names, where the host lists them
  for (const testing_support::ConvertedFile& file : program.files) {
    const std::string path = game + "/" + file.Path();
    if (setxattr(path.c_str(), "user.quelmyr.probe", "p", 1, 0) != 0 ||
        removexattr(path.c_str(), "user.quelmyr.probe") != 0) {
      GTEST_SKIP() << "this tmpfs takes no user extended attributes: " << host::HostErrorText(errno);
    }
    ASSERT_EQ(std::system(("setfacl -m u:4811:rw- '" + path + "'").c_str()), 0);
    acls.push_back(Value(path, "system.posix_acl_access"));
    for (const Group& group : c.attributes) {
      for (int i = 0; i < group.count; ++i) {
        const std::string name = NameOf(group, i);
        const std::string value = ValueOf(name, group.size);
        ASSERT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), XATTR_CREATE), 0)
            << name << ": " << host::HostErrorText(errno);
      }
    }
    listed.push_back(UserNames(path));
  }

  const MeasuredRun baseline = RunMeasured(program.path(), plain, scratch.path());
  ASSERT_EQ(baseline.exitCode, 0) << baseline.output << baseline.errors;
  const MeasuredRun run = RunMeasured(program.path(), game, scratch.path());

  // The run ends as a complete run ends.
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("\n" + program.doneLine + "\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("File-Alert"), std::string::npos) << run.output;
  EXPECT_EQ(DifferencesFrom(game, program.ConvertedFrom(old)), "") << run.errors;
  // The values held are about the bound, not what the old files hold.
  EXPECT_LT(run.peakKiB, baseline.peakKiB + long{6} * 1024)
      << "peak " << run.peakKiB << " KiB, without attributes " << baseline.peakKiB << " KiB";

  std::size_t given = 0;
  for (const Group& group : c.attributes) given += static_cast<std::size_t>(group.count);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = run.errors.find("cannot keep", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, c.line == Line::kNone ? 0u : program.files.size()) << run.errors;
  for (std::size_t f = 0; f < program.files.size(); ++f) {
    const testing_support::ConvertedFile& file = program.files[f];
    SCOPED_TRACE(file.name);
    const std::string path = game + "/" + file.Path();
    EXPECT_EQ(Value(path, "system.posix_acl_access"), acls[f]) << "the ACL entries are kept";
    // Each attribute kept has its own value whole.
    std::size_t kept = 0;
    std::vector<std::string> missing;
    for (const Group& group : c.attributes) {
      for (int i = 0; i < group.count; ++i) {
        const std::string name = NameOf(group, i);
        const std::string value = Value(path, name);
        if (value == "(none)") continue;
        ++kept;
        EXPECT_EQ(value, ValueOf(name, group.size)) << name;
      }
    }
    EXPECT_EQ(kept, c.kept);
    // Those not kept, in the order the old file listed them.
    for (const std::string& name : listed[f]) {
      if (Value(path, name) == "(none)") missing.push_back(name);
    }
    const std::string of = " of " + file.Path();
    switch (c.line) {
      case Line::kNone:
        break;
      case Line::kPastTheBound: {
        ASSERT_EQ(missing.size(), given - c.kept) << "the old file's list was read";
        std::string what = "the extended attribute " + missing.front();
        if (missing.size() > 1) {
          what = std::to_string(missing.size()) + " of the " + std::to_string(given) +
                 " extended attributes (" + missing[0] + ", " + missing[1] + ", " + missing[2] + " and " +
                 std::to_string(missing.size() - 3) + " more)";
        }
        EXPECT_NE(run.errors.find(file.Temporary() + " cannot keep " + what + of + " (past the 1 MiB"),
                  std::string::npos)
            << run.errors;
        break;
      }
      case Line::kListUnread:
        EXPECT_TRUE(listed[f].empty()) << "the host lists the old file's names after all";
        EXPECT_NE(run.errors.find(file.Temporary() + " cannot keep the extended attributes" + of +
                                  ", only its ACL entries (the list of their names, "),
                  std::string::npos)
            << run.errors;
        break;
    }
  }
}

// Values of 64 KiB, the most one may hold: 15 of them with their names of
// 10 bytes and one more of 65,360 bytes fill the 1 MiB to its last byte.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ExtendedAttributeBound,
    testing::ValuesIn(testing_support::ForEachProgram<BoundCase>({
        {"FilledToTheBound", {{"user.b%04d", 15, 65536}, {"user.c%04d", 1, 65360}}, 16, Line::kNone},
        {"OneBytePastTheBound",
         {{"user.b%04d", 15, 65536}, {"user.c%04d", 1, 65361}},
         15,
         Line::kPastTheBound},
        // 32 MiB of values on each file.
        {"FarPastTheBound", {{"user.b%04d", 512, 65536}}, 15, Line::kPastTheBound},
        // 9,000 names take 180,000 bytes, more than the 64 KiB a list may
        // have on Linux.
        {"NamesPastWhatTheHostLists", {{"user.quelmyr.n%05d", 9000, 1}}, 0, Line::kListUnread},
    })),
    testing_support::CaseName());

// DATA with a default ACL, its files without ACL entries: a file made in
// DATA takes the default, and the converted file must not keep it, which
// would give the account named there a right the old file did not give.
class InheritedAcl : public testing::TestWithParam<const ProgramUnderTest*> {};

TEST_P(InheritedAcl, IsNotGivenToAFileThatHadNone) {
  const ProgramUnderTest& program = *GetParam();
  if (FindProgram("setfacl").empty()) GTEST_SKIP() << "setfacl is not installed (scripts/test installs it)";
  testing_support::TempDir game;
  program.writeGame(game.path(), {20}, 28);
  const std::string data = game.At("DATA");
  if (std::system(("setfacl -d -m u:4811:rw- '" + data + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system takes no ACL entries";
  }
  for (const testing_support::ConvertedFile& file : program.files) {
    ASSERT_EQ(chmod(game.At(file.Path()).c_str(), 0640), 0);
    ASSERT_EQ(Value(game.At(file.Path()), "system.posix_acl_access"), "(none)");
  }
  const testing_support::RunResult run = RunIn(program.path(), game.path(), "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const testing_support::ConvertedFile& file : program.files) {
    const std::string path = game.At(file.Path());
    EXPECT_EQ(Value(path, "system.posix_acl_access"), "(none)") << file.name << " took DATA's default ACL";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << file.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InheritedAcl, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

}  // namespace
