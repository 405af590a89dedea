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
#include "run_step.h"
#include "in_process_driver.h"
#include "named_case.h"
#include "record_layouts.h"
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
const std::string kNpcsConverting = expected_screens::convert17::Progress("DATA\\NPCS.DAT");
const std::string& kWarnings = expected_screens::kWarningLines;
const std::string& kDone = expected_screens::convert17::kDone;
namespace alert = expected_screens::convert17::alert;

// The records of each file: the users and king files' new records are more
// than the write buffer holds.
constexpr std::size_t kUsers = 250;
constexpr std::size_t kNpcs = 2;
constexpr std::size_t kKings = 1200;

std::string Repeated(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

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
  const struct {
    const char* path;
    std::size_t records, recordSize;
  } kFiles[] = {{"DATA/USERS.DAT", kUsers, reference::kPlayerV17},
                {"DATA/NPCS.DAT", kNpcs, reference::kPlayerV17},
                {"DATA/KING.DAT", kKings, reference::kKingV17}};
  for (const auto& other : kFiles) {
    if (other.path == c.oldFile) continue;
    EXPECT_EQ(game_.Read(other.path).size(), other.records * other.recordSize) << other.path;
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
                                       {.call = Call::kClose,
                                        .file = "KING.TMP",
                                        .occurrence = 1,
                                        .error = EIO,
                                        .inStep = true,
                                        .step = Step::kCloseFiles},
                                       "DATA/KING.DAT",
                                       kKingConverting + alert::Close("DATA\\KING.TMP") + kDone,
                                       true},
                             // The disk is full: the file's conversion ends at its first alert,
                             // and the next file is converted.
                             FaultCase{"users_every_write",
                                       {Call::kWrite, "USERS.TMP", 0, ENOSPC},
                                       "DATA/USERS.DAT",
                                       kUsersConverting + alert::Write("FILEX") + kDone + kNpcsConverting,
                                       true},
                             // A record that fails for its own reason keeps its own alert.
                             FaultCase{"users_every_write_invalid",
                                       {Call::kWrite, "USERS.TMP", 0, EINVAL},
                                       "DATA/USERS.DAT",
                                       kUsersConverting + Repeated(alert::Write("FILEX"), kUsers) + kDone,
                                       true}),
                         testing_support::CaseName());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
