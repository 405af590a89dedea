// The convert16 driver run in-process on the memory console: every text of
// the run in its colour, and how each run ends. The failures of every file
// step through the built program are cells of
// tests/robustness/fault_matrix_test.cpp; here is the one it has no cell for.
#include "upgrade16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "expected_screens.h"
#include "fault_injector.h"
#include "gamegen.h"
#include "run_step.h"
#include "in_process_driver.h"
#include "named_case.h"
#include "record_layouts.h"
#include "runtime_error_report.h"
#include "temp_dir.h"
#include "warning_lines.h"
#include "today_stamp.h"

namespace {

using host::DosDate;
using testing_support::TempDir;
using testing_support::faults::Call;
using testing_support::faults::Fault;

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

// A failure of the mail file's own steps ends the run at once with its
// run-time error report after the progress line: the mail file stays as it
// was, no temporary file is left and nothing is cleaned up. The look before
// the first change finds a read-only mail file, and the conversion meets it
// at its open, before it makes anything, as it always did; a failed close of
// the temporary file that holds the records comes after they are written,
// and the run removes the temporary file it made.
struct MailEndCase {
  const char* name;
  bool readOnly;               // the mail file is read-only
  std::optional<Fault> fault;  // injected into the run
  int status;
};

using testing_support::PrintTo;

class Upgrade16Ends : public testing::TestWithParam<MailEndCase>, protected testing_support::InProcessDriver {
 protected:
  Upgrade16Ends() : InProcessDriver(RunUpgrade16) { SetDateSource(Christmas); }
  ~Upgrade16Ends() override { SetDateSource(nullptr); }
  using InProcessDriver::Run;
};

TEST_P(Upgrade16Ends, WithTheRunTimeErrorReportAndTheMailFileAsItWas) {
  using namespace testing_support::faults;
  const MailEndCase& c = GetParam();
  gamegen::WriteGameV15(game_.path(), 3, 21);
  const auto mail = game_.Read("DATA/MAIL.DAT");
  if (c.readOnly) {
    ASSERT_EQ(chmod(game_.At("DATA/MAIL.DAT").c_str(), 0444), 0);
  }
  if (c.fault) InjectFault(*c.fault);
  EXPECT_EQ(Run("y"), c.status);
  if (c.fault) {
    RemoveFaults();
    ASSERT_GT(MatchingCalls(), 0) << "the fault never struck";
  }
  EXPECT_EQ(console_.Transcript(),
            QuestionScreen() + " Yes\n{clear}\nConverting DATA\\MAIL.DAT to 0.16 format...");
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_TRUE(console_.Reports()[0].starts_with(testing_support::ReportStart(c.status)))
      << console_.Reports()[0];
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT"), mail);
  EXPECT_FALSE(game_.Exists("DATA/MAIL.TMP")) << "a failed run leaves no temporary file";
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT")) << "no cleanup after a failure";
}

INSTANTIATE_TEST_SUITE_P(Steps, Upgrade16Ends,
                         testing::Values(MailEndCase{"FailedOpen", true, std::nullopt, 5},
                                         MailEndCase{"FailedCloseOfTheFullTemporaryFile", false,
                                                     Fault{.call = Call::kClose,
                                                           .file = "MAIL.TMP",
                                                           .occurrence = 1,
                                                           .error = EIO,
                                                           .inStep = true,
                                                           .step = Step::kCloseFiles},
                                                     162}),
                         testing_support::CaseName());

}  // namespace
