// The convert17 driver run in-process on the memory console, with failures
// of the host that the machine cannot make on demand injected through the
// system call table. The failures of every file step through the built
// program are cells of tests/robustness/fault_matrix_test.cpp; here are the
// ones it has no cell for, and what only the memory console shows (the
// colours, the run-time error report).
#include "upgrade17.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "expected_screens.h"
#include "fault_injector.h"
#include "gamegen.h"
#include "in_process_driver.h"
#include "named_case.h"
#include "temp_dir.h"
#include "warning_lines.h"

namespace {

using testing_support::PlainText;
using testing_support::TempDir;
using namespace testing_support::faults;

struct FaultCase {
  const char* name;
  Fault fault;
  std::string oldFile;   // the file concerned, below the game directory
  std::string progress;  // its progress line(s) as shown
  bool oldFileKept;      // else erased before the failing rename
};

using testing_support::PrintTo;

const std::string kKingConverting = expected_screens::convert17::Progress("DATA\\KING.DAT");
const std::string kUsersConverting = expected_screens::convert17::Progress("DATA\\USERS.DAT");
const std::string& kWarnings = expected_screens::kWarningLines;
const std::string& kDone = expected_screens::convert17::kDone;
namespace alert = expected_screens::convert17::alert;

constexpr std::size_t kUsers = 250;  // 1313 × 250 is more than the write buffer
constexpr std::size_t kNpcs = 2;
constexpr std::size_t kKings = 1200;

class FileSequenceFaults : public testing::TestWithParam<FaultCase>,
                           protected testing_support::InProcessDriver {
 protected:
  FileSequenceFaults() : InProcessDriver(RunUpgrade17) {}
  using InProcessDriver::Run;
};

TEST_P(FileSequenceFaults, ShowTheirAlertAndKeepTheOldFile) {
  const FaultCase& c = GetParam();
  // Large enough that the write buffer fills during the users and king
  // files, so that a failed write is met by a Write and not only by Close.
  gamegen::WritePlayerFilesV16(game_.path(), kUsers, kNpcs, kKings, 5);
  const auto old = game_.Read(c.oldFile);
  const std::string tmpFile = c.oldFile.substr(0, c.oldFile.size() - 3) + "TMP";

  InjectFault(c.fault);
  EXPECT_EQ(Run("y "), kWarningStatus) << "the warning ends with status 1";
  RemoveFaults();
  ASSERT_GT(MatchingCalls(), 0) << "the fault never struck";

  const std::string screen = PlainText(console_.Transcript());
  EXPECT_NE(screen.find(c.progress), std::string::npos) << screen;
  EXPECT_TRUE(screen.ends_with(kWarnings)) << screen;
  if (c.oldFileKept) {
    EXPECT_EQ(game_.Read(c.oldFile), old) << "the old file stays as it was";
  } else {
    EXPECT_FALSE(game_.Exists(c.oldFile));
    EXPECT_TRUE(game_.Exists(tmpFile)) << "the converted records stay in the temporary file";
  }
  // The other files were converted all the same.
  for (const std::string other : {"DATA/USERS.DAT", "DATA/NPCS.DAT", "DATA/KING.DAT"}) {
    if (other == c.oldFile) continue;
    const std::size_t records = other == "DATA/KING.DAT" ? kKings : other == "DATA/NPCS.DAT" ? kNpcs : kUsers;
    EXPECT_EQ(game_.Read(other).size(), records * (other == "DATA/KING.DAT" ? 263u : 1313u));
  }
}

// GCC 12 at -O3 takes the strings of these cases for uninitialized where
// Values copies them: a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
INSTANTIATE_TEST_SUITE_P(Steps, FileSequenceFaults,
                         testing::Values(
                             // A failed close of a temporary file that holds the records.
                             FaultCase{"king_tmp_close",
                                       {Call::kClose, "KING.TMP", 2, EIO},
                                       "DATA/KING.DAT",
                                       kKingConverting + alert::Close("DATA\\KING.TMP") + kDone,
                                       true},
                             // Every write fails: the disk failed, and the file's conversion ends
                             // at its first alert.
                             FaultCase{"users_every_write",
                                       {Call::kWrite, "USERS.TMP", 0, ENOSPC},
                                       "DATA/USERS.DAT",
                                       kUsersConverting + alert::Write("FILEX") + kDone,
                                       true}),
                         testing_support::CaseName());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(FileSequenceFaults, FailedCloseOfTheExistenceProbeEndsTheProgram) {
  gamegen::WritePlayerFilesV16(game_.path(), 1, 1, 1, 5);
  const auto users = game_.Read("DATA/USERS.DAT");
  // The closes before the probe's: the look for another process that has
  // the file open, the scan for values out of range.
  InjectFault(Fault{Call::kClose, "USERS.DAT", 3, EIO});
  EXPECT_EQ(Run("y "), 162);
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_TRUE(console_.Reports()[0].starts_with("Runtime error 162 at "));
  EXPECT_EQ(game_.Read("DATA/USERS.DAT"), users);
  EXPECT_FALSE(game_.Exists("DATA/USERS.TMP"));
}

TEST_F(FileSequenceFaults, AlertContinuesTheProgressLineInLightRed) {
  gamegen::WritePlayerFilesV16(game_.path(), 1, 1, 1, 5);
  InjectFault(Fault{Call::kSeek, "KING.TMP", 0, EINVAL});
  EXPECT_EQ(Run("y "), kWarningStatus);
  EXPECT_NE(console_.Transcript().find("{2}" + kKingConverting + "{12}" + alert::SeekFirst("DATA\\KING.TMP") +
                                       "{15}" + kDone + "\n\n" + expected_screens::kWarningLine),
            std::string::npos)
      << console_.Transcript();
}

}  // namespace
