// The convert16 driver run in-process on the memory console: every text of
// the run in its colour, and how each run ends.
#include "upgrade16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "decoded_screens.h"
#include "gamegen.h"
#include "host_faults.h"
#include "io_result.h"
#include "program_end.h"
#include "memory_console.h"
#include "temp_dir.h"
#include "warning_lines.h"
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

using decoded_screens::CompleteScreen;
using decoded_screens::DeclinedScreen;
using decoded_screens::QuestionScreen;
using decoded_screens::SkippedScreen;

TEST_F(Upgrade16, CompleteRunConvertsCleansUpAndPauses) {
  gamegen::WriteGameV15(game_.path(), 3, 11);
  EXPECT_EQ(Run("yx"), 0);
  EXPECT_EQ(console_.Transcript(), CompleteScreen("{12}Erasing : ONLINERS.DAT\n"));
  EXPECT_EQ(console_.KeysLeft(), 0u) << "the key pause took the second key";
  EXPECT_EQ(game_.List("DATA"), std::vector<std::string>{"MAIL.DAT"});
  EXPECT_EQ(game_.Read("DATA/MAIL.DAT").size(), 3u * 1436u);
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
  EXPECT_NE(console_.Transcript().find(
                "DONE\n{12}Erasing : DATA\\ONLINERS.DAT\n"
                "Unable to delete : DATA\\ONLINERS.DAT !\n"
                "Unable to delete : qmintro3.asc !\n\n\n{15}***"),
            std::string::npos)
      << console_.Transcript();
  EXPECT_EQ(game_.List("DATA"),
            (std::vector<std::string>{"MAIL.DAT", "QMINTRO3.ASC", "onliners.dat"}));
}

// A failed file step ends the run at once with its run-time error report;
// what stays on disk depends on the step.
struct StepFault {
  const char* name;
  testing_support::host_faults::Fault fault;
  int exitCode;
  bool mailKept;                  // else erased before the failing rename
  std::size_t convertedInTmp;     // records in DATA\MAIL.TMP; -1: none left
};

void PrintTo(const StepFault& c, std::ostream* out) { *out << c.name; }

class Upgrade16Faults : public Upgrade16, public testing::WithParamInterface<StepFault> {
 protected:
  ~Upgrade16Faults() override { testing_support::host_faults::RemoveFaults(); }
};

constexpr std::size_t kNoTmp = static_cast<std::size_t>(-1);

TEST_P(Upgrade16Faults, EndAtTheFirstFailedStep) {
  using namespace testing_support::host_faults;
  const StepFault& c = GetParam();
  gamegen::WriteGameV15(game_.path(), 3, 21);
  const auto mail = game_.Read("DATA/MAIL.DAT");
  InjectFault(c.fault);
  EXPECT_EQ(Run("y"), c.exitCode);
  RemoveFaults();
  ASSERT_GT(MatchingCalls(), 0) << "the fault never struck";
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_EQ(console_.Reports()[0].substr(0, 21),
            "Runtime error " + std::to_string(1000 + c.exitCode).substr(1) + " at ");
  EXPECT_TRUE(console_.Transcript().ends_with("Converting DATA\\MAIL.DAT to 0.16 format..."))
      << console_.Transcript();
  if (c.mailKept) {
    EXPECT_EQ(game_.Read("DATA/MAIL.DAT"), mail);
  } else {
    EXPECT_FALSE(game_.Exists("DATA/MAIL.DAT"));
  }
  if (c.convertedInTmp == kNoTmp) {
    EXPECT_FALSE(game_.Exists("DATA/MAIL.TMP"));
  } else {
    EXPECT_EQ(game_.Read("DATA/MAIL.TMP").size(), c.convertedInTmp * 1436);
  }
  EXPECT_TRUE(game_.Exists("ONLINERS.DAT")) << "no cleanup after a failure";
}

using testing_support::host_faults::Call;

INSTANTIATE_TEST_SUITE_P(
    Steps, Upgrade16Faults,
    testing::Values(
        StepFault{"open_mail", {Call::kOpen, "MAIL.DAT", 2}, 162, true, kNoTmp},
        StepFault{"create_tmp", {Call::kCreate, "MAIL.TMP", 0}, 162, true, kNoTmp},
        StepFault{"close_new_tmp", {Call::kClose, "MAIL.TMP", 1}, 162, true, 0},
        StepFault{"reopen_tmp", {Call::kOpen, "MAIL.TMP", 0}, 162, true, 0},
        StepFault{"seek_tmp", {Call::kSeek, "MAIL.TMP", 0}, 162, true, 0},
        StepFault{"read", {Call::kRead, "MAIL.DAT", 1}, 162, true, 0},
        StepFault{"write_full_disk", {Call::kWrite, "MAIL.TMP", 1}, 101, true, 0},
        StepFault{"close_mail", {Call::kClose, "MAIL.DAT", 2}, 162, true, 3},
        StepFault{"close_tmp", {Call::kClose, "MAIL.TMP", 2}, 162, true, 3},
        StepFault{"erase_mail", {Call::kUnlink, "MAIL.DAT", 0}, 162, true, 3},
        StepFault{"rename_tmp", {Call::kRename, "MAIL.TMP", 0}, 162, false, 3}),
    [](const testing::TestParamInfo<StepFault>& info) { return info.param.name; });

}  // namespace
