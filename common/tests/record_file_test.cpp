// The record file services on real files in a scratch directory; failures
// that the machine cannot make are injected through the system call table.
#include "record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fault_injector.h"
#include "host/posix_calls.h"
#include "host/system.h"
#include "io_result.h"
#include "named_case.h"
#include "scoped_tmpfs.h"
#include "temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedTmpfs;
using testing_support::TempDir;
using testing_support::faults::Call;
using testing_support::faults::InjectFault;
using testing_support::faults::RemoveFaults;

class RecordFileTest : public testing::Test {
 protected:
  RecordFileTest() : inside_(dir_.path()) { TakeIoResult(); }
  ~RecordFileTest() override { RemoveFaults(); }

  TempDir dir_;
  ScopedCurrentDirectory inside_;
};

Bytes Pattern(std::size_t size, std::uint8_t start) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + i);
  return bytes;
}

TEST_F(RecordFileTest, ReadsAndWritesWholeRecords) {
  dir_.Write("DATA/OLD.DAT", Pattern(10, 0));  // two records of 4 and a partial one
  RecordFile file;
  file.Bind("DATA\\OLD.DAT");
  file.Open(4);
  ASSERT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(file.Count(), 2);
  std::uint8_t record[4];
  file.Read(record);
  EXPECT_EQ(record[0], 0);
  file.Read(record);
  EXPECT_EQ(record[3], 7);
  EXPECT_EQ(TakeIoResult(), 0);
  file.Read(record);  // only two bytes left
  EXPECT_EQ(TakeIoResult(), dos_code::kDiskRead);

  file.Seek(1);
  const std::uint8_t update[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  file.Write(update);
  file.Seek(5);  // past the end is accepted
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(file.Count(), 2) << "the count leaves the position";
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  const Bytes expected = {0, 1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD, 8, 9};
  EXPECT_EQ(dir_.Read("DATA/OLD.DAT"), expected);
}

TEST_F(RecordFileTest, CreateEmptiesAnExistingFile) {
  dir_.Write("DATA/NEW.TMP", Pattern(100, 0));
  RecordFile file;
  file.Bind("DATA\\NEW.TMP");
  file.Create(3);
  const std::uint8_t record[3] = {7, 8, 9};
  file.Write(record);
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(dir_.Read("DATA/NEW.TMP"), (Bytes{7, 8, 9}));
}

TEST_F(RecordFileTest, OperationsOnAFileThatIsNotOpenGive103) {
  RecordFile file;
  file.Bind("DATA\\NONE.DAT");
  std::uint8_t record[2] = {};
  EXPECT_EQ(file.Count(), 0);
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  file.Seek(0);
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  file.Read(record);
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  file.Write(record);
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  file.Close();
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
}

TEST_F(RecordFileTest, PendingResultIsReplacedByFailuresOnly) {
  RecordFile missing;
  missing.Bind("NOPE.DAT");
  missing.Open(1);  // 2
  RecordFile notOpen;
  notOpen.Count();  // 103 replaces it
  dir_.Write("YES.DAT", "abc");
  RecordFile present;
  present.Bind("YES.DAT");
  present.Open(1);  // success leaves it alone
  present.Close();
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  EXPECT_EQ(TakeIoResult(), 0) << "taking it resets it";
}

struct OpenCase {
  const char* name;
  const char* setup;  // what stands at DATA\FILE.DAT
  int openCode;       // Open for reading and writing
  int readOnlyCode;   // OpenReadOnly
  int createCode;
  int eraseCode;
};

using testing_support::PrintTo;

class OpenOutcomes : public testing::TestWithParam<OpenCase> {};

// What stands at DATA\FILE.DAT, made anew for each operation.
void MakeSetup(const TempDir& dir, const std::string& setup) {
  if (setup == "file" || setup == "read-only") dir.Write("DATA/FILE.DAT", "abcd");
  if (setup == "read-only") chmod(dir.At("DATA/FILE.DAT").c_str(), 0444);
  if (setup == "directory") std::filesystem::create_directories(dir.At("DATA/FILE.DAT"));
  if (setup == "missing") std::filesystem::create_directories(dir.At("DATA"));
  if (setup == "data-is-a-file") dir.Write("DATA", "x");
  if (setup == "link") {
    dir.Write("elsewhere.dat", "keep");
    std::filesystem::create_directories(dir.At("DATA"));
    ASSERT_EQ(symlink("../elsewhere.dat", dir.At("DATA/FILE.DAT").c_str()), 0) << host::HostErrorText(errno);
  }
}

TEST_P(OpenOutcomes, GiveDosCodes) {
  const std::string setup = GetParam().setup;
  auto attempt = [&](auto operation) {
    TempDir dir;
    ScopedCurrentDirectory inside(dir.path());
    MakeSetup(dir, setup);
    TakeIoResult();
    RecordFile file;
    file.Bind("DATA\\FILE.DAT");
    operation(file);
    const int code = TakeIoResult();
    if (file.IsOpen()) file.Close();
    TakeIoResult();
    if (setup == "link") {
      EXPECT_EQ(dir.Read("elsewhere.dat"), (Bytes{'k', 'e', 'e', 'p'})) << "the link's target";
    }
    return code;
  };
  EXPECT_EQ(attempt([](RecordFile& f) { f.Open(2); }), GetParam().openCode);
  EXPECT_EQ(attempt([](RecordFile& f) { f.OpenReadOnly(); }), GetParam().readOnlyCode);
  EXPECT_EQ(attempt([](RecordFile& f) { f.Create(2); }), GetParam().createCode);
  EXPECT_EQ(attempt([](RecordFile& f) { f.Erase(); }), GetParam().eraseCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenOutcomes,
    testing::Values(
        // Read-only files are refused for writing also when run as root.
        OpenCase{"read_only", "read-only", 5, 0, 5, 5}, OpenCase{"directory", "directory", 5, 5, 5, 5},
        OpenCase{"missing_file", "missing", 2, 2, 0, 2}, OpenCase{"missing_directory", "none", 3, 3, 3, 3},
        OpenCase{"data_is_a_file", "data-is-a-file", 3, 3, 3, 3},
        // A link at a temporary file's path is never followed by Create.
        OpenCase{"link", "link", 0, 0, 5, 0}, OpenCase{"plain_file", "file", 0, 0, 0, 0}),
    testing_support::CaseName());

TEST_F(RecordFileTest, TemporaryFileIsNeverReopenedThroughALink) {
  dir_.Write("elsewhere.dat", "keep");
  std::filesystem::create_directories(dir_.At("DATA"));
  ASSERT_EQ(symlink("../elsewhere.dat", dir_.At("DATA/NEW.TMP").c_str()), 0);
  RecordFile tmp;
  tmp.Bind("DATA\\NEW.TMP");
  tmp.Create(4);
  EXPECT_EQ(TakeIoResult(), dos_code::kAccessDenied);
  tmp.Open(4);  // as a driver that goes on after a failed step does
  EXPECT_EQ(TakeIoResult(), dos_code::kAccessDenied);
  tmp.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotOpen);
  EXPECT_EQ(dir_.Read("elsewhere.dat"), (Bytes{'k', 'e', 'e', 'p'}));

  RecordFile old;  // a file that is only opened may be reached through a link
  old.Bind("DATA\\NEW.TMP");
  old.Open(4);
  EXPECT_EQ(TakeIoResult(), 0);
  old.Close();
}

TEST_F(RecordFileTest, RenameNeverReplacesAFile) {
  dir_.Write("DATA/A.TMP", "new");
  dir_.Write("DATA/b.dat", "old");
  RecordFile file;
  file.Bind("DATA\\A.TMP");
  file.Rename("DATA\\B.DAT");  // exists under another spelling
  EXPECT_EQ(TakeIoResult(), dos_code::kAccessDenied);
  EXPECT_EQ(dir_.Read("DATA/b.dat"), (Bytes{'o', 'l', 'd'}));
  file.Rename("DATA\\C.DAT");
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(file.Path(), "DATA\\C.DAT") << "bound to the new path";
  EXPECT_EQ(dir_.Read("DATA/C.DAT"), (Bytes{'n', 'e', 'w'}));
  file.Rename("DATA\\D.DAT");
  EXPECT_EQ(TakeIoResult(), 0);
  RecordFile gone;
  gone.Bind("DATA\\NONE.TMP");
  gone.Rename("DATA\\E.DAT");
  EXPECT_EQ(TakeIoResult(), dos_code::kFileNotFound);
}

TEST_F(RecordFileTest, RenamedFileTakesTheErasedFilesPlace) {
  dir_.Write("data/mail.dat", "old");
  chmod(dir_.At("data/mail.dat").c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir_.At("data/mail.dat").c_str(), 1234, 2345), 0);
  }
  // As a conversion goes: the old file open while the temporary one is
  // written beside it.
  RecordFile old;
  old.Bind("DATA\\MAIL.DAT");
  old.Open(3);
  RecordFile tmp;
  tmp.Bind("DATA\\MAIL.TMP");
  tmp.Create(3);
  tmp.Write(std::array<char, 3>{'n', 'e', 'w'});
  old.Close();
  tmp.Close();
  old.Erase();
  tmp.Rename("DATA\\MAIL.DAT");
  ASSERT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(dir_.List("data"), std::vector<std::string>{"mail.dat"});
  struct stat info;
  ASSERT_EQ(stat(dir_.At("data/mail.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
  }
}

// Failures of the host that the machine cannot make on demand, on every
// call from the injection on (a short write is no failure of the call, so
// it takes the place of the call itself).
TEST_F(RecordFileTest, InjectedHostFailuresGiveTheirCodes) {
  dir_.Write("DATA/F.DAT", Pattern(8, 0));
  struct Case {
    const char* name;
    void (*inject)();
    void (*operation)(RecordFile&);
    int code;
  } cases[] = {
      {"read_io_error",
       [] {
         InjectFault({Call::kRead, "", 0, EIO});
       },
       [](RecordFile& f) {
         std::uint8_t r[4];
         f.Read(r);
       },
       162},
      {"write_full_disk",
       [] {
         InjectFault({Call::kWrite, "", 0, ENOSPC});
       },
       [](RecordFile& f) {
         f.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
         f.Close();
       },
       101},
      {"short_write",
       [] {
         ASSERT_TRUE(
             host::SetSystemCall("pwrite", [](int, const void*, size_t, off_t) -> ssize_t { return 0; }));
       },
       [](RecordFile& f) {
         f.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
         f.Close();
       },
       101},
      {"unknown_read_error",
       [] {
         InjectFault({Call::kRead, "", 0, EOVERFLOW});
       },
       [](RecordFile& f) {
         std::uint8_t r[4];
         f.Read(r);
       },
       100},
      {"sync_failure_on_close",
       [] {
         InjectFault({Call::kFsync, "", 0, EIO});
       },
       [](RecordFile& f) {
         f.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
         f.Close();
       },
       162},
      {"seek_failure",
       [] {
         InjectFault({Call::kSeek, "", 0, EINVAL});
       },
       [](RecordFile& f) { f.Seek(1); }, 162},
      {"size_failure",
       [] {
         InjectFault({Call::kStat, "", 0, EOVERFLOW});
       },
       [](RecordFile& f) { f.Count(); }, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile file;
    file.Bind("DATA\\F.DAT");
    file.Open(4);
    ASSERT_EQ(TakeIoResult(), 0);
    c.inject();
    c.operation(file);
    EXPECT_EQ(TakeIoResult(), c.code);
    if (std::string(c.name) != "short_write") {
      EXPECT_NE(LastHostError(), 0) << "the raw host error is kept";
    }
    RemoveFaults();
    if (file.IsOpen()) file.Close();
    TakeIoResult();
  }
}

TEST_F(RecordFileTest, FailedRenameLeavesBothFiles) {
  dir_.Write("DATA/A.TMP", "new");
  InjectFault({Call::kRename, "", 0, EIO});
  RecordFile file;
  file.Bind("DATA\\A.TMP");
  file.Rename("DATA\\A.DAT");
  EXPECT_EQ(TakeIoResult(), 162);
  EXPECT_EQ(file.Path(), "DATA\\A.TMP");
  EXPECT_TRUE(dir_.Exists("DATA/A.TMP"));
  EXPECT_FALSE(dir_.Exists("DATA/A.DAT"));
}

TEST_F(RecordFileTest, FullDiskFailsTheWriteWith101) {
  const ScopedTmpfs disk(dir_.At("small"), "size=16k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why();
  RecordFile file;
  file.Bind("small\\BIG.TMP");
  file.Create(4096);
  const Bytes record(4096, 0x5A);
  int code = 0;
  for (int i = 0; i < 16 && code == 0; ++i) {
    file.WriteBytes(record);
    code = TakeIoResult();
  }
  file.Close();  // records written behind reach the disk here
  if (code == 0) code = TakeIoResult();
  EXPECT_EQ(code, dos_code::kDiskWrite);
}

// The record numbers of the failed writes that an operation left: its own
// failure, then each that NextFailedWrite() hands on.
std::vector<int> FailedRecords(RecordFile& file) {
  std::vector<int> records;
  for (IoFailure failure = TakeIoFailure(); failure.code != 0;) {
    EXPECT_EQ(failure.code, dos_code::kDiskWrite) << failure.where;
    const std::size_t at = failure.where.find("write of record ");
    EXPECT_NE(at, std::string::npos) << failure.where;
    records.push_back(std::atoi(failure.where.c_str() + at + 16));
    failure = file.NextFailedWrite() ? TakeIoFailure() : IoFailure{};
  }
  return records;
}

// When the write-out of written records meets a full disk, its records are
// written again one by one: those that still fit reach the file, and each
// that does not is a failure of its own, with its own number, as unbuffered
// writes would give; each later record goes straight through and fails on
// its own. A write-out in the background is met by a later Write or by the
// Flush; records still buffered at the end fail the Flush that writes them,
// each as a write, and leave nothing for Close.
TEST_F(RecordFileTest, EveryFailingWriteFailsOnItsOwn) {
  const ScopedTmpfs disk(dir_.At("small"), "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why();
  const Bytes record(4096, 0x5A);
  constexpr int kBuffered = kWriteRunSize / 4096;  // records written behind at a time
  constexpr int kFitting = 64 * 1024 / 4096;       // records the disk holds
  RecordFile file;
  file.Bind("small\\BIG.TMP");
  file.Create(4096);
  std::vector<int> failed;
  for (int i = 1; i <= kBuffered + 20; ++i) {
    file.WriteBytes(record);
    for (int number : FailedRecords(file)) failed.push_back(number);
  }
  file.Flush();
  for (int number : FailedRecords(file)) failed.push_back(number);
  std::vector<int> expected;
  for (int i = kFitting + 1; i <= kBuffered + 20; ++i) expected.push_back(i);
  EXPECT_EQ(failed, expected);
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(dir_.Read("small/BIG.TMP").size(), static_cast<std::size_t>(kFitting) * 4096)
      << "the records that fit reached the file";

  RecordFile few;
  few.Bind("small\\FEW.TMP");
  few.Create(4096);
  for (int i = 0; i < 8; ++i) few.WriteBytes(record);
  EXPECT_EQ(TakeIoResult(), 0) << "eight records fit in the buffer";
  few.Flush();
  EXPECT_EQ(FailedRecords(few), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << "the disk is full";
  few.Close();
  EXPECT_EQ(TakeIoResult(), 0) << "the failure was the Flush's, not the Close's";
  few.Flush();
  EXPECT_EQ(TakeIoResult(), 0) << "a closed file has nothing to write";
}

// A write-out that fails once: its records, written again one by one, reach
// the file, and no write fails.
TEST_F(RecordFileTest, WriteOutThatFailsOnceIsWrittenAgainRecordByRecord) {
  RecordFile file;
  file.Bind("F.TMP");
  file.Create(4);
  for (std::uint8_t i = 0; i < 10; ++i) file.Write(std::array<std::uint8_t, 4>{i, i, i, i});
  InjectFault({Call::kWrite, "", 1, EIO});  // the file was opened before
  file.Flush();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(testing_support::faults::MatchingCalls(), 11) << "the write-out, then each of the ten records";
  RemoveFaults();
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  Bytes expected;
  for (std::uint8_t i = 0; i < 10; ++i) expected.insert(expected.end(), 4, i);
  EXPECT_EQ(dir_.Read("F.TMP"), expected);
}

// The erase of a file that was opened removes that file, not whatever a
// path leads to by then; a binding that never opened its file erases what
// is there.
TEST_F(RecordFileTest, EraseRemovesOnlyTheFileThatWasOpened) {
  dir_.Write("DATA/MAIL.DAT", "old");
  RecordFile old;
  old.Bind("DATA\\MAIL.DAT");
  old.Open(3);
  old.Close();
  dir_.Write("DATA/OTHER", "not ours");
  std::filesystem::rename(dir_.At("DATA/OTHER"), dir_.At("DATA/MAIL.DAT"));
  old.Erase();
  EXPECT_EQ(TakeIoResult(), dos_code::kAccessDenied);
  EXPECT_EQ(dir_.Read("DATA/MAIL.DAT"), (Bytes{'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
  RecordFile fresh;
  fresh.Bind("DATA\\MAIL.DAT");
  fresh.Erase();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_FALSE(dir_.Exists("DATA/MAIL.DAT"));
}

// A file system with neither a no-replace rename nor hard links (FAT,
// exFAT): a plain rename onto a free name, and still never a replacement.
TEST_F(RecordFileTest, RenameWithoutNoReplaceOrLinksNeverReplaces) {
  ASSERT_TRUE(host::SetSystemCall("renameat2", [](int, const char*, int, const char*) {
    errno = EINVAL;
    return -1;
  }));
  ASSERT_TRUE(host::SetSystemCall("linkat", [](int, const char*, int, const char*) {
    errno = EPERM;
    return -1;
  }));
  dir_.Write("DATA/A.TMP", "new");
  dir_.Write("DATA/B.DAT", "old");
  RecordFile file;
  file.Bind("DATA\\A.TMP");
  file.Rename("DATA\\B.DAT");
  EXPECT_EQ(TakeIoResult(), dos_code::kAccessDenied);
  EXPECT_EQ(dir_.Read("DATA/B.DAT"), (Bytes{'o', 'l', 'd'}));
  file.Rename("DATA\\C.DAT");
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(dir_.Read("DATA/C.DAT"), (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(dir_.Exists("DATA/A.TMP"));
}

// A call is replaced by its name and only by a function of its type; the
// replacement is the call the file services make, until the real calls
// are put back.
TEST_F(RecordFileTest, CallsAreReplacedByNameAndType) {
  using Write = ssize_t(int, const void*, size_t, off_t);
  static int writes;
  writes = 0;
  Write* const counting = [](int fd, const void* buffer, size_t size, off_t offset) -> ssize_t {
    ++writes;
    return host::RealPosixCalls().pwrite(fd, buffer, size, offset);
  };
  EXPECT_FALSE(host::SetSystemCall("pwrite", [](int, const void*, size_t, off_t) { return 0; }))
      << "a function of another type (int for ssize_t) is refused";
  EXPECT_FALSE(host::SetSystemCall("write", counting)) << "no call has that name";
  EXPECT_EQ(host::GetSystemCall<Write>("pwrite"), host::RealPosixCalls().pwrite.real);
  EXPECT_EQ(host::GetSystemCall<int(int)>("pwrite"), nullptr) << "a get of another type";
  ASSERT_TRUE(host::SetSystemCall("pwrite", counting));
  EXPECT_EQ(host::GetSystemCall<Write>("pwrite"), counting);
  EXPECT_EQ(host::GetSystemCall<Write>("pread"), nullptr) << "pread is no writer";

  RecordFile file;
  file.Bind("DATA\\COUNTED.TMP");
  std::filesystem::create_directories(dir_.At("DATA"));
  file.Create(4);
  file.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_GT(writes, 0);

  host::ResetSystemCalls();
  EXPECT_EQ(host::GetSystemCall<Write>("pwrite"), host::RealPosixCalls().pwrite.real);
  const int before = writes;
  file.Open(4);
  file.Write(std::array<char, 4>{'e', 'f', 'g', 'h'});
  file.Close();
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(writes, before) << "the real call is back";
  EXPECT_EQ(dir_.Read("DATA/COUNTED.TMP"), (Bytes{'e', 'f', 'g', 'h'}));
}

// Keeping the old file's owner, group and mode: what the host refuses is
// left with a line on standard error; a failing disk fails the Close.
TEST_F(RecordFileTest, AttributesThatCannotBeKeptDoNotFailTheClose) {
  struct Case {
    const char* name;
    int error;
    int code;
    bool reported;
  } cases[] = {{"not_permitted", EPERM, 0, true},
               {"not_supported", EOPNOTSUPP, 0, true},
               {"no_such_call", ENOSYS, 0, true},
               {"disk_failed", EIO, 162, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static int error;
    error = c.error;
    dir_.Write("DATA/OLD.DAT", "old");
    chmod(dir_.At("DATA/OLD.DAT").c_str(), 0604);
    ASSERT_TRUE(host::SetSystemCall("fchmod", [](int, mode_t) {
      errno = error;
      return -1;
    }));
    RecordFile old;
    old.Bind("DATA\\OLD.DAT");
    old.Open(3);
    RecordFile tmp;
    tmp.Bind(std::string("DATA\\") + c.name + ".TMP");
    testing::internal::CaptureStderr();
    tmp.Create(3);
    tmp.Write(std::array<char, 3>{'n', 'e', 'w'});
    old.Close();
    tmp.Close();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeIoResult(), c.code);
    EXPECT_EQ(diagnostics.find("cannot keep the permission bits (0604)") != std::string::npos, c.reported)
        << diagnostics;
    EXPECT_LE(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << "said once";
    RemoveFaults();
  }
}

// Runs of records go to the background to be written out while the next
// ones fill; one whose write-out fails is written again record by record
// when it is settled, with later runs already written or in flight, and
// every record reaches its place.
// Records of a page, of less (a run then ends inside a record, which the
// next run ends writing) and of more than two pages.
constexpr std::uint32_t kRecordSizes[] = {4096, 1436, 3 * 4096 + 100};

TEST_F(RecordFileTest, FailedWriteOutAmongRunsInFlightPutsEveryRecordInItsPlace) {
  for (const std::uint32_t size : kRecordSizes) {
    SCOPED_TRACE(size);
    const int records = static_cast<int>(6 * kWriteRunSize / size) + 7;  // six runs and a part
    InjectFault({Call::kWrite, "F.TMP", 2, EIO});                        // the second run's write-out
    RecordFile file;
    file.Bind("F.TMP");
    file.Create(size);
    Bytes expected;
    for (int i = 0; i < records; ++i) {
      const Bytes record = Pattern(size, static_cast<std::uint8_t>(i));
      file.WriteBytes(record);
      ASSERT_EQ(TakeIoResult(), 0) << "record " << i + 1;
      expected.insert(expected.end(), record.begin(), record.end());
    }
    file.Close();
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_GT(testing_support::faults::MatchingCalls(), 2) << "the failed run was written again";
    EXPECT_TRUE(dir_.Read("F.TMP") == expected);
    RemoveFaults();
  }
}

// The writes that reach the host, offset and size, in the order made.
std::mutex writesLock;
std::vector<std::pair<std::uint64_t, std::size_t>> writes;

// A stream of records goes out in runs of whole pages: each write begins
// where the one before it ended, on a page boundary, and ends on one, a run
// long (the run of records larger than a page up to a record more); only
// the last write, the flush's, ends with the file.
TEST_F(RecordFileTest, RunsAreWholePagesOneAfterAnother) {
  ASSERT_TRUE(host::SetSystemCall("pwrite", [](int fd, const void* bytes, size_t size, off_t offset) {
    {
      const std::lock_guard<std::mutex> held(writesLock);
      writes.emplace_back(static_cast<std::uint64_t>(offset), size);
    }
    return host::RealPosixCalls().pwrite(fd, bytes, size, offset);
  }));
  for (const std::uint32_t size : kRecordSizes) {
    SCOPED_TRACE(size);
    writes.clear();
    const std::uint64_t records = 3 * kWriteRunSize / size + 5;
    RecordFile file;
    file.Bind("F.TMP");
    file.Create(size);
    for (std::uint64_t i = 0; i < records; ++i) file.WriteBytes(Pattern(size, static_cast<std::uint8_t>(i)));
    file.Close();
    ASSERT_EQ(TakeIoResult(), 0);
    const std::lock_guard<std::mutex> held(writesLock);
    ASSERT_EQ(writes.size(), 4u) << "three runs and the flush";
    std::uint64_t end = 0;
    for (std::size_t k = 0; k < writes.size(); ++k) {
      const auto [offset, length] = writes[k];
      EXPECT_EQ(offset, end) << "write " << k + 1;
      end = offset + length;
      if (k + 1 == writes.size()) break;
      EXPECT_EQ(end % kWritePageSize, 0u) << "write " << k + 1;
      EXPECT_GE(length, kWriteRunSize) << "write " << k + 1;
      EXPECT_LT(length, kWriteRunSize + std::max<std::size_t>(size, kWritePageSize)) << "write " << k + 1;
    }
    EXPECT_EQ(end, records * size);
    EXPECT_EQ(std::filesystem::file_size(dir_.At("F.TMP")), records * size);
  }
  host::ResetSystemCalls();
}

// A stretch of the file that cannot be written, as on a failing disk:
// every write that reaches into [badFrom, badTo) fails, for want of room.
std::atomic<std::uint64_t> badFrom{0};
std::atomic<std::uint64_t> badTo{0};

// Where the first runs of a stream of records of `size` bytes end: on the
// last page boundary of the records that first reach a run past the
// boundary before.
std::vector<std::uint64_t> RunEnds(std::uint32_t size, int count) {
  std::vector<std::uint64_t> ends;
  std::uint64_t from = 0;
  for (int k = 0; k < count; ++k) {
    const std::uint64_t records = (from + kWriteRunSize + size - 1) / size;
    from = records * size / kWritePageSize * kWritePageSize;
    ends.push_back(from);
  }
  return ends;
}

// Whatever runs a stretch that cannot be written falls in, on the edge of
// two runs or inside one, the records that fail are those that unbuffered
// writes would fail, the records that reach into the stretch: each once, in
// order, with its number; every other record reaches its place.
TEST_F(RecordFileTest, UnwritableStretchFailsEachRecordItTouchesOnce) {
  ASSERT_TRUE(
      host::SetSystemCall("pwrite", [](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
        const auto from = static_cast<std::uint64_t>(offset);
        if (from < badTo.load() && from + size > badFrom.load()) {
          errno = ENOSPC;
          return -1;
        }
        return host::RealPosixCalls().pwrite(fd, bytes, size, offset);
      }));
  struct Stretch {
    const char* name;
    int run;            // ends next to the end of this run (from 1), or 0: the file's start
    std::int64_t from;  // bytes from that end
    std::int64_t to;
  } stretches[] = {
      {"first_record", 0, 0, 1},
      {"before_the_first_runs_end", 1, -1, 0},  // the first run fails, the next one does not
      {"after_the_first_runs_end", 1, 0, 1},    // the second fails, the one before it did not
      {"over_the_first_runs_end", 1, -1, 1},    // both fail
      {"the_second_run", 1, 0, static_cast<std::int64_t>(kWriteRunSize) - 1},
      {"the_second_and_third_runs", 1, 1, 2 * static_cast<std::int64_t>(kWriteRunSize)},
  };
  for (const std::uint32_t size : kRecordSizes) {
    const std::vector<std::uint64_t> ends = RunEnds(size, 3);
    const std::uint64_t records = ends.back() / size + 3;  // three runs and the flush's part
    for (const Stretch& stretch : stretches) {
      SCOPED_TRACE(std::to_string(size) + "-byte records, " + stretch.name);
      const auto at = static_cast<std::int64_t>(stretch.run == 0 ? 0 : ends[stretch.run - 1]);
      badFrom = static_cast<std::uint64_t>(at + stretch.from);
      badTo = static_cast<std::uint64_t>(at + stretch.to);
      std::vector<int> expected;
      for (std::uint64_t n = 0; n < records; ++n) {
        if (n * size < badTo && (n + 1) * size > badFrom) expected.push_back(static_cast<int>(n + 1));
      }
      RecordFile file;
      file.Bind("F.TMP");
      file.Create(size);
      std::vector<int> failed;
      for (std::uint64_t n = 0; n < records; ++n) {
        file.WriteBytes(Pattern(size, static_cast<std::uint8_t>(n)));
        for (int number : FailedRecords(file)) failed.push_back(number);
      }
      file.Flush();
      for (int number : FailedRecords(file)) failed.push_back(number);
      file.Close();
      EXPECT_EQ(TakeIoResult(), 0);
      EXPECT_EQ(failed, expected);
      const Bytes written = dir_.Read("F.TMP");
      ASSERT_EQ(written.size(), records * size);
      for (std::uint64_t n = 0; n < records; ++n) {
        if (std::find(expected.begin(), expected.end(), static_cast<int>(n + 1)) != expected.end()) continue;
        const Bytes record(written.begin() + static_cast<std::ptrdiff_t>(n * size),
                           written.begin() + static_cast<std::ptrdiff_t>((n + 1) * size));
        ASSERT_TRUE(record == Pattern(size, static_cast<std::uint8_t>(n))) << "record " << n + 1;
      }
    }
  }
  host::ResetSystemCalls();
}

// A file closed as it was made, with nothing written into it, is not synced
// then: its next close syncs it, its records and its entry together, and
// only once, whether records came or not.
TEST_F(RecordFileTest, MadeFileIsSyncedOnceAtTheCloseAfterItsRecords) {
  for (const bool withRecords : {true, false}) {
    SCOPED_TRACE(withRecords ? "with records" : "without records");
    InjectFault({Call::kFsync, "E.TMP", 0, EIO});
    RecordFile file;
    file.Bind("E.TMP");
    file.Create(4);
    file.Close();
    EXPECT_EQ(TakeIoResult(), 0) << "closed as made: no sync";
    file.Open(4);
    ASSERT_EQ(TakeIoResult(), 0);
    if (withRecords) file.Write(std::array<char, 4>{'a', 'b', 'c', 'd'});
    file.Close();
    EXPECT_EQ(TakeIoResult(), 162) << "the sync owed to this close failed";
    EXPECT_EQ(testing_support::faults::MatchingCalls(), 1);
    RemoveFaults();
  }
}

// A long stream of records passes through the host's cache: its write-out is
// started behind the records and the cache released after a wait. The wait
// takes a failure of the write-out from the later sync, so Close must still
// report it; a file system that cannot wait has lost nothing.
TEST_F(RecordFileTest, WriteOutFailureSeenWhileStreamingFailsTheClose) {
  struct Case {
    const char* name;
    int waitError;
    int code;
  } cases[] = {{"io_error_in_write_out", EIO, 162},
               {"full_disk_in_write_out", ENOSPC, 101},
               {"wait_not_supported", EINVAL, 0},
               {"wait_interrupted", EINTR, 0}};
  std::filesystem::create_directories(dir_.At("DATA"));
  const Bytes record(1 << 20, 0x3C);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static int waitError;
    static int waits;
    static int released;
    waitError = c.waitError;
    waits = released = 0;
    ASSERT_TRUE(
        host::SetSystemCall("sync_file_range", [](int fd, off_t offset, off_t size, unsigned int flags) {
          if ((flags & host::write_out::kWaitAfter) == 0) {
            return host::RealPosixCalls().syncFileRange(fd, offset, size, flags);
          }
          ++waits;
          errno = waitError;
          return -1;
        }));
    ASSERT_TRUE(host::SetSystemCall("posix_fadvise", [](int fd, off_t offset, off_t size, int advice) {
      ++released;
      return host::RealPosixCalls().fadvise(fd, offset, size, advice);
    }));
    RecordFile file;
    file.Bind("DATA\\STREAM.TMP");
    file.Create(static_cast<std::uint32_t>(record.size()));
    for (int i = 0; i < 64; ++i) file.WriteBytes(record);
    EXPECT_EQ(TakeIoResult(), 0) << "a write-out is a hint, not a failure of a write";
    file.Close();
    EXPECT_EQ(TakeIoResult(), c.code);
    EXPECT_GT(waits, 0) << "the stream is long enough to be released";
    EXPECT_EQ(released, 0) << "nothing is dropped from the cache before its write-out is done";
    EXPECT_EQ(std::filesystem::file_size(dir_.At("DATA/STREAM.TMP")), 64u << 20);
    RemoveFaults();
  }
}

}  // namespace
