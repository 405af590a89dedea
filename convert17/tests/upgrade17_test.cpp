// The convert17 driver run in-process on the memory console, with failures
// of the host that the machine cannot make on demand injected through the
// system call table: each failed step shows its File-Alert line, and the old
// file stays as it was.
#include "upgrade17.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "gamegen.h"
#include "host_faults.h"
#include "io_result.h"
#include "program_end.h"
#include "memory_console.h"
#include "temp_dir.h"
#include "warning_lines.h"

namespace {

using testing_support::MemoryConsole;
using testing_support::PlainText;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;
using namespace testing_support::host_faults;

struct ProgramEnded {
  int exitCode;
};

[[noreturn]] void ThrowProgramEnded(int exitCode) { throw ProgramEnded{exitCode}; }

struct FaultCase {
  const char* name;
  Fault fault;
  std::string oldFile;    // the file concerned, below the game directory
  std::string progress;   // its progress line(s) as shown
  bool oldFileKept;       // else erased before the failing rename
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const std::string kKingConverting = "Converting DATA\\KING.DAT to 0.17 format...";
const std::string kUsersConverting = "Converting DATA\\USERS.DAT to 0.17 format...";
const std::string kWarnings =
    "Something went wrong! Replace your backup and repeat the process.\n"
    "Read the update docs carefully before attempting to run this program.\n"
    "You might be trying to upgrade from an incorrect version of Quelmyr.\n\n*Press a key*\n";

constexpr std::size_t kUsers = 250;  // 1313 × 250 is more than the write buffer
constexpr std::size_t kRecordsPerBuffer = 256 * 1024 / 1313;  // player records written behind

std::string Repeated(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}
constexpr std::size_t kNpcs = 2;
constexpr std::size_t kKings = 1200;

class FileSequenceFaults : public testing::TestWithParam<FaultCase> {
 protected:
  FileSequenceFaults() : inside_(game_.path()) {
    SetEndProgramHook(ThrowProgramEnded);
    TakeIoResult();
  }
  ~FileSequenceFaults() override {
    RemoveFaults();
    SetEndProgramHook(nullptr);
  }

  int Run(const std::string& keys) {
    console_.Type(keys);
    try {
      RunUpgrade17();
    } catch (const ProgramEnded& end) {
      return end.exitCode;
    }
  }

  TempDir game_;
  ScopedCurrentDirectory inside_;
  MemoryConsole console_;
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
INSTANTIATE_TEST_SUITE_P(
    Steps, FileSequenceFaults,
    testing::Values(
        FaultCase{"king_create", {Call::kCreate, "KING.TMP", 0}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to CREATE : DATA\\KING.TMP\n"
                  "File-Alert! Unable to CLOSE : DATA\\KING.TMP\n", true},
        FaultCase{"king_new_close", {Call::kClose, "KING.TMP", 1}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to CLOSE : DATA\\KING.TMP\n DONE.\n", true},
        FaultCase{"king_reopen", {Call::kOpen, "KING.TMP", 0}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Denied ACCESS : DATA\\KING.TMP\n"
                  "File-Alert! Unable to SEEK RECORD:1 in : DATA\\KING.TMP\n", true},
        FaultCase{"king_seek", {Call::kSeek, "KING.TMP", 0}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to SEEK RECORD:1 in : DATA\\KING.TMP\n DONE.\n",
                  true},
        FaultCase{"king_read", {Call::kRead, "KING.DAT", 2}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to READ : DATA\\KING.DAT\n DONE.\n", true},
        FaultCase{"king_write", {Call::kWrite, "KING.TMP", 1}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to WRITE : DATA\\KING.TMP\n DONE.\n", true},
        // The last records buffered are written before the close: their
        // failure is a failed write.
        FaultCase{"king_write_of_the_last_records", {Call::kWrite, "KING.TMP", 2}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to WRITE : DATA\\KING.TMP\n DONE.\n", true},
        FaultCase{"king_old_close", {Call::kClose, "KING.DAT", 2}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to CLOSE : DATA\\KING.DAT\n DONE.\n", true},
        FaultCase{"king_tmp_close", {Call::kClose, "KING.TMP", 2}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to CLOSE : DATA\\KING.TMP\n DONE.\n", true},
        FaultCase{"king_erase", {Call::kUnlink, "KING.DAT", 0}, "DATA/KING.DAT",
                  kKingConverting + "File-Alert! Unable to DELETE : DATA\\KING.DAT\n"
                  "File-Alert! Unable to RENAME \"DATA\\KING.TMP\" to \"DATA\\KING.DAT\"\n DONE.\n",
                  true},
        FaultCase{"king_rename", {Call::kRename, "KING.TMP", 0}, "DATA/KING.DAT",
                  kKingConverting +
                      "File-Alert! Unable to RENAME \"DATA\\KING.TMP\" to \"DATA\\KING.DAT\"\n DONE.\n",
                  false},
        FaultCase{"users_read", {Call::kRead, "USERS.DAT", 1}, "DATA/USERS.DAT",
                  kUsersConverting + "File-Alert! Unable to READ : FILEX\n DONE.\n", true},
        // One alert for the buffer of records that the first failure meets,
        // then one for each later record, which goes straight through.
        FaultCase{"users_write", {Call::kWrite, "USERS.TMP", 0}, "DATA/USERS.DAT",
                  kUsersConverting + Repeated("File-Alert! Unable to WRITE : FILEX\n",
                                              1 + kUsers - (kRecordsPerBuffer + 1)) + " DONE.\n",
                  true},
        FaultCase{"users_seek", {Call::kSeek, "USERS.TMP", 0}, "DATA/USERS.DAT",
                  kUsersConverting + "File-Alert! Unable to SEEK RECORD:1 in : FILEX\n DONE.\n", true},
        FaultCase{"users_old_close", {Call::kClose, "USERS.DAT", 2}, "DATA/USERS.DAT",
                  kUsersConverting + "File-Alert! Unable to CLOSE : FILEX\n DONE.\n", true},
        FaultCase{"users_rename", {Call::kRename, "USERS.TMP", 0}, "DATA/USERS.DAT",
                  kUsersConverting +
                      "File-Alert! Unable to RENAME \"DATA\\USERS.TMP\" to \"DATA\\USERS.DAT\"\n DONE.\n",
                  false},
        FaultCase{"npcs_erase", {Call::kUnlink, "NPCS.DAT", 0}, "DATA/NPCS.DAT",
                  "Converting DATA\\NPCS.DAT to 0.17 format...File-Alert! Unable to DELETE : FILEX\n"
                  "File-Alert! Unable to RENAME \"DATA\\NPCS.TMP\" to \"DATA\\NPCS.DAT\"\n DONE.\n",
                  true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(FileSequenceFaults, FailedCloseOfTheExistenceProbeEndsTheProgram) {
  gamegen::WritePlayerFilesV16(game_.path(), 1, 1, 1, 5);
  const auto users = game_.Read("DATA/USERS.DAT");
  InjectFault(Fault{Call::kClose, "USERS.DAT", 1});
  EXPECT_EQ(Run("y "), 162);
  ASSERT_EQ(console_.Reports().size(), 1u);
  EXPECT_TRUE(console_.Reports()[0].starts_with("Runtime error 162 at "));
  EXPECT_EQ(game_.Read("DATA/USERS.DAT"), users);
  EXPECT_FALSE(game_.Exists("DATA/USERS.TMP"));
}

TEST_F(FileSequenceFaults, AlertContinuesTheProgressLineInLightRed) {
  gamegen::WritePlayerFilesV16(game_.path(), 1, 1, 1, 5);
  InjectFault(Fault{Call::kSeek, "KING.TMP", 0});
  EXPECT_EQ(Run("y "), kWarningStatus);
  EXPECT_NE(console_.Transcript().find(
                "{2}Converting DATA\\KING.DAT to 0.17 format...{12}File-Alert! Unable to SEEK "
                "RECORD:1 in : DATA\\KING.TMP\n{15} DONE.\n\n\nSomething went wrong!"),
            std::string::npos)
      << console_.Transcript();
}

}  // namespace
