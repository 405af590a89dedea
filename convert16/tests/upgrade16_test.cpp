// The convert16 driver run in-process on the memory console: every text of
// the run in its colour, and how each run ends. The failures of every file
// step through the built program are cells of
// tests/robustness/fault_matrix_test.cpp; here is the one it has no cell for.
#include "upgrade16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "expected_screens.h"
#include "fault_injector.h"
#include "gamegen.h"
#include "in_process_driver.h"
#include "record_layouts.h"
#include "temp_dir.h"
#include "warning_lines.h"
#include "today_stamp.h"

namespace {

using host::DosDate;
using testing_support::TempDir;

DosDate Christmas() { return DosDate{2026, 12, 25}; }

class Upgrade16 : public testing::Test, protected testing_support::InProcessDriver {
 protected:
  Upgrade16() : InProcessDriver(RunUpgrade16) { SetDateSource(Christmas); }
  ~Upgrade16() override { SetDateSource(nullptr); }
  using InProcessDriver::Run;
};

using expected_screens::convert16::CompleteScreen;
using expected_screens::convert16::DeclinedScreen;
using expected_screens::convert16::QuestionScreen;
using expected_screens::convert16::SkippedScreen;

TEST_F(Upgrade16, CompleteRunConvertsCleansUpAndPauses) {
  gamegen::WriteGameV15(game_.path(), 3, 11);
  EXPECT_EQ(Run("yx"), 0);
  EXPECT_EQ(console_.Transcript(), CompleteScreen("{12}Erasing : ONLINERS.DAT\n"));
  EXPECT_EQ(console_.KeysLeft(), 0u) << "the key pause took the second key";
  EXPECT_EQ(game_.List("DATA"), std::vector<std::string>{"MAIL.DAT"});
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT").size(), 3 * reference::kMailV16);
  EXPECT_FALSE(game_.Exists("ONLINERS.DAT"));
}

TEST_F(Upgrade16, DeclinedRunTouchesNothing) {
  gamegen::WriteGameV15(game_.path(), 2, 3);
  const auto before = game_.List("DATA");
  EXPECT_EQ(Run("\n"), 0);
  EXPECT_EQ(console_.Transcript(), DeclinedScreen());
  EXPECT_EQ(game_.List("DATA"), before);
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT"));
}

TEST_F(Upgrade16, MissingMailFileWarnsAndSkipsTheCleanup) {
  game_.Write("ONLINERS.DAT", "x");
  EXPECT_EQ(Run("Y\n"), kWarningStatus);
  EXPECT_EQ(console_.Transcript(), SkippedScreen());
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT"));
}

// The look before the first change finds the read-only file; the conversion
// meets it at its open, before it makes anything, as it always did.
TEST_F(Upgrade16, FailedOpenEndsWithTheRunTimeErrorReport) {
  gamegen::WriteGameV15(game_.path(), 2, 3);
  const auto mail = game_.Read("DATA/MAIL.DAT");
  chmod(game_.At("DATA/MAIL.DAT").c_str(), 0444);
  EXPECT_EQ(Run("Y"), 5);
  EXPECT_EQ(console_.Transcript(),
            QuestionScreen() + " Yes\n{clear}\nConverting DATA\\MAIL.DAT to 0.16 format...");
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
  EXPECT_NE(console_.Transcript().find("DONE\n{12}Erasing : DATA\\ONLINERS.DAT\n"
                                       "Unable to delete : DATA\\ONLINERS.DAT !\n"
                                       "Unable to delete : qmintro3.asc !\n\n\n{15}***"),
            std::string::npos)
      << console_.Transcript();
  EXPECT_EQ(game_.List("DATA"), (std::vector<std::string>{"MAIL.DAT", "QMINTRO3.ASC", "onliners.dat"}));
}

// A failed close of the temporary file that holds the records ends the run
// at once with its run-time error report; the mail file stays, its records
// converted in DATA\MAIL.TMP.
TEST_F(Upgrade16, FailedCloseOfTheFullTemporaryFileEndsTheRun) {
  using namespace testing_support::faults;
  gamegen::WriteGameV15(game_.path(), 3, 21);
  const auto mail = game_.Read("DATA/MAIL.DAT");
  InjectFault(Fault{Call::kClose, "MAIL.TMP", 2, EIO});
  EXPECT_EQ(Run("y"), 162);
  RemoveFaults();
  ASSERT_GT(MatchingCalls(), 0) << "the fault never struck";
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_TRUE(console_.Reports()[0].starts_with("Runtime error 162 at ")) << console_.Reports()[0];
  EXPECT_TRUE(console_.Transcript().ends_with("Converting DATA\\MAIL.DAT to 0.16 format..."))
      << console_.Transcript();
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT"), mail);
  EXPECT_FALSE(game_.Exists("DATA/MAIL.TMP")) << "a failed run removes the temporary file it made";
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT")) << "no cleanup after a failure";
}

}  // namespace
