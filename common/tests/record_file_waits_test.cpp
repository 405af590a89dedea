// A record file's own jobs in the background (host/background.h) are all
// done before its handle changes: Close, Abandon and the end of the file
// wait for the write-outs of its records and for the cache hints that
// follow its reads and writes, those that the write-outs hand in included.
// Here the lane of the cache hints is held up by a job of the test's own,
// handed in first, so that the file's hints wait behind it: the file's
// close must not return before that job lets them run, and each hint must
// still find the file open.
#include "record_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>

#include "host/background.h"
#include "host/posix_calls.h"
#include "io_result.h"
#include "named_case.h"
#include "temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::PrintTo;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;

// How long the held-up lane waits for a close that wrongly returns: the
// close of a right file never does, and then costs this long.
constexpr auto kHoldUp = std::chrono::milliseconds(250);

enum class Stream { kRead, kWrite };
enum class End { kClose, kAbandon, kDestructor };

struct WaitCase {
  std::string name;
  Stream stream;
  End end;
};

// Whether a release of the cache met a file descriptor that was closed.
std::atomic<int> releases{0};
std::atomic<int> releasesOfClosedFiles{0};

class RecordFileWaits : public testing::TestWithParam<WaitCase> {
 protected:
  RecordFileWaits() : inside_(dir_.path()) {
    TakeIoResult();
    releases = releasesOfClosedFiles = 0;
    const bool set = host::SetSystemCall("posix_fadvise", [](int fd, off_t offset, off_t size, int advice) {
      ++releases;
      if (fcntl(fd, F_GETFD) == -1) ++releasesOfClosedFiles;
      return host::RealPosixCalls().fadvise(fd, offset, size, advice);
    });
    EXPECT_TRUE(set) << "the table has posix_fadvise";
  }
  ~RecordFileWaits() override { host::ResetSystemCalls(); }

  TempDir dir_;
  ScopedCurrentDirectory inside_;
};

// Records of 1 MiB, each a run of its own: a stream long enough for the
// cache to be released behind it, after reads (from the first cache step
// on) and after writes (twice, a cache step apart: the first handed in by a
// write-out in the background, the second by the flush of the last record;
// a third would wait for the first).
constexpr std::uint32_t kRecord = 1 << 20;
static_assert(kRecord >= kWriteRunSize && kCacheStep % kRecord == 0 && kReleaseLag % kRecord == 0);
constexpr int kRecords = static_cast<int>((kReleaseLag + 2 * kCacheStep) / kRecord);

TEST_P(RecordFileWaits, TheEndOfAFileWaitsForItsCacheHints) {
  const WaitCase& c = GetParam();
  const Bytes record(kRecord, 0x5A);
  if (c.stream == Stream::kRead) {
    Bytes whole;
    for (int i = 0; i < kRecords; ++i) whole.insert(whole.end(), record.begin(), record.end());
    dir_.Write("OLD.DAT", whole);
  }

  // The hints' lane is held up until the file's end returns, or for kHoldUp
  // where it rightly does not; then the job says whether it had returned.
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  bool endedWhileHeldUp = false;
  const std::uint64_t holdUp = host::StartInBackground(host::Lane::kCacheHints, [&] {
    std::unique_lock<std::mutex> held(lock);
    changed.wait_for(held, kHoldUp, [&] { return ended; });
    endedWhileHeldUp = ended;
  });

  {
    RecordFile file;
    if (c.stream == Stream::kRead) {
      file.Bind("OLD.DAT");
      file.Open(kRecord);
      Bytes got(kRecord);
      for (int i = 0; i < kRecords; ++i) file.ReadBytes(got);
    } else {
      file.Bind("NEW.TMP");
      file.Create(kRecord);
      for (int i = 0; i < kRecords; ++i) file.WriteBytes(record);
      file.Flush();
    }
    ASSERT_EQ(TakeIoResult(), 0);
    if (c.end == End::kClose) file.Close();
    if (c.end == End::kAbandon) file.Abandon();
  }  // the destructor
  {
    const std::lock_guard<std::mutex> held(lock);
    ended = true;
  }
  changed.notify_all();
  host::WaitForBackground(host::Lane::kCacheHints, holdUp);

  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_FALSE(endedWhileHeldUp) << "the file's end returned before its cache hints were done";
  EXPECT_GT(releases.load(), 0) << "the stream is long enough for its cache to be released";
  EXPECT_EQ(releasesOfClosedFiles.load(), 0) << "a cache hint ran after its file was closed";
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordFileWaits,
                         testing::Values(WaitCase{"ReadThenClose", Stream::kRead, End::kClose},
                                         WaitCase{"ReadThenAbandon", Stream::kRead, End::kAbandon},
                                         WaitCase{"ReadThenDestructor", Stream::kRead, End::kDestructor},
                                         WaitCase{"WrittenThenClose", Stream::kWrite, End::kClose},
                                         WaitCase{"WrittenThenAbandon", Stream::kWrite, End::kAbandon},
                                         WaitCase{"WrittenThenDestructor", Stream::kWrite, End::kDestructor}),
                         testing_support::CaseName());

}  // namespace
