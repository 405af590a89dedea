// --backup=DIR in the Windows build, under Wine in the prefix that
// wine_program_test.cpp makes for the whole run: the files the run changes
// or erases are kept with their bytes, times and read-only attribute, xcopy
// puts them back, and a DIR inside the game is refused with nothing touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "programs.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;

// What a Windows copy keeps of a file: its bytes, its time and whether it
// is read-only; for a directory, only that it is one.
struct Kept {
  bool directory = false;
  bool readOnly = false;
  long long mtime = 0;
  testing_support::Bytes bytes;
  bool operator==(const Kept&) const = default;
};

std::map<std::string, Kept> Files(const std::string& root) {
  std::map<std::string, Kept> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (lstat(item.path().c_str(), &info) != 0) continue;
    Kept kept;
    kept.directory = S_ISDIR(info.st_mode);
    if (!kept.directory) {
      kept.readOnly = (info.st_mode & S_IWUSR) == 0;
      kept.mtime = info.st_mtim.tv_sec;
      kept.bytes = testing_support::ReadFile(item.path().string());
    }
    files[fs::relative(item.path(), root).string()] = kept;
  }
  return files;
}

RunResult RunUnderWine(const std::string& directory, std::vector<std::string> arguments) {
  testing_support::RunOptions options;
  options.program = QUELMYR_WINE;
  options.arguments = std::move(arguments);
  options.directory = directory;
  options.closeInput = true;
  options.timeoutSeconds = 60;
  options.environment = {
      {"WINEPREFIX", QUELMYR_WINE_PREFIX}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  return testing_support::RunProgram(options);
}

// The Windows name of a host path under Wine's drive Z:.
std::string OnDriveZ(const std::string& path) {
  std::string name = "Z:" + fs::weakly_canonical(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void WriteOldGame(const testing_support::ProgramUnderTest& program, const std::string& game) {
  fs::create_directories(game);
  program.writeGame(game, testing_support::GameSize{3}, 5);
  for (const auto& item : fs::recursive_directory_iterator(game)) {
    if (!item.is_regular_file()) continue;
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, item.path().c_str(), times, 0), 0);
  }
}

TEST(WindowsBackup, KeepsTheFilesAndXcopyPutsThemBack) {
  for (const testing_support::ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    TempDir scratch;
    const std::string game = scratch.At("game");
    WriteOldGame(program, game);
    // A read-only stale file, which the cleanup cannot erase, stays read-only
    // in the backup too.
    if (!program.staleFiles.empty()) testing_support::MakeReadOnly(game + "/" + program.staleFiles.back());
    const std::map<std::string, Kept> before = Files(game);

    const RunResult run =
        RunUnderWine(scratch.path(), {program.windowsPath(), "-y", "-C", "game", "--backup=kept"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("The files as they were are kept in " + OnDriveZ(scratch.At("kept")) + ".\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(Files(game), before) << "the run changed nothing";
    EXPECT_EQ(Files(scratch.At("kept")), before);

    const RunResult xcopy =
        RunUnderWine(scratch.path(), {"xcopy", "kept", "game", "/E", "/K", "/H", "/Y", "/I", "/R"});
    ASSERT_EQ(xcopy.exitCode, 0) << xcopy.output << xcopy.errors;
    EXPECT_EQ(Files(game), before) << "xcopy did not put the game back";
  }
}

TEST(WindowsBackup, ADirectoryThatCannotHoldItIsRefusedWithNothingTouched) {
  const testing_support::ProgramUnderTest& program = testing_support::Convert17();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"game\\DATA\\kept", "lies inside the game directory"},
      {"game", "is the game directory"},
      {"full", "is not empty"},
  };
  for (const auto& [directory, line] : cases) {
    SCOPED_TRACE(directory);
    TempDir scratch;
    WriteOldGame(program, scratch.At("game"));
    scratch.Write("full/old", std::string("x"));
    const std::map<std::string, Kept> before = Files(scratch.path());
    const RunResult run =
        RunUnderWine(scratch.path(), {program.windowsPath(), "-y", "-C", "game", "--backup=" + directory});
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("No file was touched."), std::string::npos) << run.errors;
    EXPECT_EQ(Files(scratch.path()), before);
  }
}

}  // namespace
