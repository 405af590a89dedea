// The convert16 driver run in-process on the memory console: every text of
// the run in its colour, and how each run ends.
#include "upgrade16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "gamegen.h"
#include "io_result.h"
#include "memory_console.h"
#include "temp_dir.h"
#include "today_stamp.h"

namespace {

using testing_support::MemoryConsole;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;

struct ProgramEnded {
  int exitCode;
};

[[noreturn]] void ThrowProgramEnded(int exitCode) { throw ProgramEnded{exitCode}; }

DosDate Christmas() { return DosDate{2026, 12, 25}; }

class Upgrade16 : public testing::Test {
 protected:
  Upgrade16() : inside_(game_.path()) {
    SetEndProgramHook(ThrowProgramEnded);
    SetDateSource(Christmas);
    TakeIoResult();
  }
  ~Upgrade16() override {
    SetEndProgramHook(nullptr);
    SetDateSource(nullptr);
  }

  // Runs the driver with the keys typed; the exit status.
  int Run(const std::string& keys) {
    console_.Type(keys);
    try {
      RunUpgrade16();
    } catch (const ProgramEnded& end) {
      return end.exitCode;
    }
  }

  TempDir game_;
  ScopedCurrentDirectory inside_;
  MemoryConsole console_;
};

const std::string kBanner(51, '\xC4');
const std::string kGreeting =
    "{clear}\n{13}" + kBanner +
    "\n{5} Quelmyr Converter, version {9}0.14{5} or {9}0.15{5}  to  {14}0.16\n{13}" + kBanner +
    "\n\n{10}This program will Convert the following files :\n{11} DATA\\MAIL.DAT\n\n\n"
    "Go ahead with Conversion ? (Y/[N])";

TEST_F(Upgrade16, CompleteRunConvertsCleansUpAndPauses) {
  gamegen::WriteGameV15(game_.path(), 3, 11);
  EXPECT_EQ(Run("yx"), 0);
  EXPECT_EQ(console_.Transcript(),
            kGreeting +
                " Yes\n{clear}\nConverting DATA\\MAIL.DAT to 0.16 format... DONE\n"
                "{12}Erasing : ONLINERS.DAT\n\n\n"
                "{15}***************************************************\n"
                "DONE! Go ahead and test the game.\n\n\n*Press a key*\n");
  EXPECT_EQ(console_.KeysLeft(), 0u) << "the key pause took the second key";
  EXPECT_EQ(game_.List("DATA"), std::vector<std::string>{"MAIL.DAT"});
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT").size(), 3u * 1436u);
  EXPECT_FALSE(game_.Exists("ONLINERS.DAT"));
}

TEST_F(Upgrade16, DeclinedRunTouchesNothing) {
  gamegen::WriteGameV15(game_.path(), 2, 3);
  const auto before = game_.List("DATA");
  EXPECT_EQ(Run("\n"), 0);
  EXPECT_EQ(console_.Transcript(), kGreeting + " No\n\nAborted.\n");
  EXPECT_EQ(game_.List("DATA"), before);
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT"));
}

TEST_F(Upgrade16, MissingMailFileWarnsAndSkipsTheCleanup) {
  game_.Write("ONLINERS.DAT", "x");
  EXPECT_EQ(Run("Y\n"), 0);
  EXPECT_EQ(console_.Transcript(),
            kGreeting +
                " Yes\n{clear}\nDATA\\MAIL.DAT not found. Skipped.\n\n\n"
                "{15}Something went wrong! Replace your backup and repeat the process.\n"
                "Read the update docs carefully before attempting to run this program.\n"
                "You might be trying to upgrade from an incorrect version of Quelmyr.\n\n"
                "*Press a key*\n");
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT"));
}

TEST_F(Upgrade16, FailedOpenEndsWithTheRunTimeErrorReport) {
  gamegen::WriteGameV15(game_.path(), 2, 3);
  const auto mail = game_.Read("DATA/MAIL.DAT");
  chmod(game_.At("DATA/MAIL.DAT").c_str(), 0444);
  EXPECT_EQ(Run("Y"), 5);
  EXPECT_EQ(console_.Transcript(),
            kGreeting + " Yes\n{clear}\nConverting DATA\\MAIL.DAT to 0.16 format...");
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_TRUE(console_.Reports()[0].starts_with("Runtime error 005 at ")) << console_.Reports()[0];
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT"), mail);
  EXPECT_FALSE(game_.Exists("DATA/MAIL.TMP"));
}

TEST_F(Upgrade16, CleanupReportsWhatItCannotErase) {
  gamegen::WriteGameV15(game_.path(), 1, 5);
  std::filesystem::remove(game_.At("ONLINERS.DAT"));
  game_.Write("DATA/onliners.dat", "x");
  chmod(game_.At("DATA/onliners.dat").c_str(), 0444);
  chmod(game_.At("DATA/QMINTRO3.ASC").c_str(), 0444);
  EXPECT_EQ(Run("y "), 0);
  EXPECT_NE(console_.Transcript().find(
                "DONE\n{12}Erasing : DATA\\ONLINERS.DAT\n"
                "Unable to delete : DATA\\ONLINERS.DAT !\n"
                "Unable to delete : qmintro3.asc !\n\n\n{15}***"),
            std::string::npos)
      << console_.Transcript();
  EXPECT_EQ(game_.List("DATA"),
            (std::vector<std::string>{"MAIL.DAT", "QMINTRO3.ASC", "onliners.dat"}));
}

}  // namespace
