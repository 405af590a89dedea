// Reads that leave the host's cache as they found it (host/page_cache.h),
// on a real file of a real disk, read as the look reads a record file: in
// order from its start, through the file services. What the cache holds
// before and after is what mincore tells the test. The pages the reads
// brought in are gone again, those the cache held before stay; where the
// host cannot tell what it holds, or its hints fail (calls of the table
// replaced), nothing is released and the reads are the same. Skips where
// the file system keeps every page in memory (tmpfs).
#include "host/page_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "file_bytes.h"
#include "host/host_files.h"
#include "host/posix_calls.h"
#include "io_result.h"
#include "named_case.h"
#include "page_residency.h"
#include "temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::HeldPages;
using testing_support::PrintTo;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;

constexpr std::uint64_t kStretch = host::CacheAsFound::kStretch;
constexpr std::size_t kRead = std::size_t{1} << 20;

// Three stretches, some pages and part of one more: the last one is cut.
std::uint64_t FileSize() { return 3 * kStretch + 5 * testing_support::PageSize() + 100; }

enum class Before { kCold, kWarm, kPartly };
// As found: what the cache held before, no more. Kept: every page the reads
// passed stays as they brought it in, nothing was released.
enum class After { kAsFound, kKept };

struct CacheCase {
  std::string name;
  Before before;
  bool whole;           // read to its end, else only the first read
  std::string failing;  // the call of the table made to fail, or the host's answer replaced
  After after;
};

// Pages of a file made warm in part: a run, a run across the end of the
// first stretch, and the last page.
std::vector<std::pair<std::uint64_t, std::uint64_t>> PartlyWarm() {
  const std::uint64_t page = testing_support::PageSize();
  return {{kRead, 3 * kRead}, {kStretch - 2 * page, kStretch + 2 * page}, {FileSize() - 1, FileSize()}};
}

// The calls made to fail, or to answer as a host that tells nothing (Linux,
// for a file this account neither owns nor may write: every page held).
void Replace(const std::string& failing) {
  if (failing.empty()) return;
  bool set = false;
  if (failing == "mmap") {
    set = host::SetSystemCall("mmap", [](void*, size_t, int, int, int, off_t) -> void* {
      errno = ENODEV;
      return MAP_FAILED;
    });
  } else if (failing == "mincore") {
    set = host::SetSystemCall("mincore", [](void*, size_t, unsigned char*) {
      errno = ENOMEM;
      return -1;
    });
  } else if (failing == "mincore says every page is held") {
    set = host::SetSystemCall("mincore", [](void*, size_t length, unsigned char* held) {
      std::memset(held, 1, (length + testing_support::PageSize() - 1) / testing_support::PageSize());
      return 0;
    });
  } else if (failing == "posix_fadvise") {
    set = host::SetSystemCall("posix_fadvise", [](int, off_t, off_t, int) {
      errno = EIO;
      return -1;
    });
  }
  ASSERT_TRUE(set) << "the table has " << failing;
}

class CacheAsFound : public testing::TestWithParam<CacheCase> {
 protected:
  CacheAsFound() : inside_(dir_.path()) { TakeIoResult(); }
  ~CacheAsFound() override { host::ResetSystemCalls(); }

  TempDir dir_;
  ScopedCurrentDirectory inside_;
};

TEST_P(CacheAsFound, ReadsLeaveTheCacheAsTheyFoundIt) {
  const CacheCase& c = GetParam();
  const std::string path = dir_.At("DATA/LOOK.DAT");
  Bytes bytes(FileSize());
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + k / 4099);
  dir_.Write("DATA/LOOK.DAT", bytes);
  if (const std::string why = testing_support::WhyTheCacheCannotBeSeen(path); !why.empty()) {
    GTEST_SKIP() << why;
  }
  if (c.before == Before::kWarm) {
    ASSERT_TRUE(testing_support::MakeWarm(path, 0, FileSize()));
  }
  if (c.before == Before::kPartly) {
    for (const auto& [from, to] : PartlyWarm()) ASSERT_TRUE(testing_support::MakeWarm(path, from, to));
  }
  const std::vector<bool> before = *HeldPages(path);

  Replace(c.failing);
  host::FileHandle file;
  ASSERT_TRUE(host::OpenFile("DATA\\LOOK.DAT", host::OpenMode::kReadOnly, file).ok());
  Bytes read;
  {
    host::CacheAsFound cache(file, FileSize());
    std::vector<std::uint8_t> buffer(kRead);
    for (std::uint64_t at = 0; at < FileSize();) {
      cache.Reading(at);
      std::size_t got = 0;
      ASSERT_TRUE(host::ReadAt(file, at, buffer.data(), buffer.size(), got).ok());
      ASSERT_GT(got, 0U);
      read.insert(read.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
      at += got;
      if (!c.whole) break;
    }
  }
  host::CloseFile(file);
  host::ResetSystemCalls();
  const std::vector<bool> after = *HeldPages(path);

  const Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read.size()));
  EXPECT_TRUE(read == expected) << "the reads give the file's bytes";
  const std::size_t readPages = (read.size() + testing_support::PageSize() - 1) / testing_support::PageSize();
  std::size_t lost = 0;    // held before, not after
  std::size_t left = 0;    // of the pages read, those held after and not before
  std::size_t passed = 0;  // of the pages read, those not held after
  for (std::size_t k = 0; k < after.size(); ++k) {
    lost += before[k] && !after[k] ? 1 : 0;
    left += k < readPages && after[k] && !before[k] ? 1 : 0;
    passed += k < readPages && !after[k] ? 1 : 0;
  }
  EXPECT_EQ(lost, 0U) << "pages the cache held before the reads are gone";
  // (Of the pages the host read ahead of reads that stopped, any still
  // under its read are no pages to release.)
  if (c.after == After::kAsFound) {
    EXPECT_EQ(left, 0U) << "of the " << readPages << " pages read, " << left
                        << " brought in by the reads are still held";
  } else {
    EXPECT_EQ(passed, 0U) << "of the " << readPages << " pages read, " << passed << " were released";
  }
}

using enum Before;
using enum After;
const CacheCase kCases[] = {
    {"ColdFileIsLeftCold", kCold, true, "", kAsFound},
    {"WarmFileStaysWarm", kWarm, true, "", kAsFound},
    {"PartlyWarmFileKeepsItsWarmPagesAlone", kPartly, true, "", kAsFound},
    {"ReadsStoppedAfterTheFirstLeaveNothingOfTheirs", kCold, false, "", kAsFound},
    {"WarmFileReadOnlyInPartStaysWarm", kWarm, false, "", kAsFound},
    {"NoMappingReleasesNothing", kCold, true, "mmap", kKept},
    {"NoAnswerReleasesNothing", kCold, true, "mincore", kKept},
    {"AHostThatAnswersForNoPageReleasesNothing", kCold, true, "mincore says every page is held", kKept},
    {"FailedReleasesChangeNoRead", kCold, true, "posix_fadvise", kKept},
    {"FailedHintsOfAPartlyWarmFileChangeNoRead", kPartly, true, "mincore", kKept},
};
INSTANTIATE_TEST_SUITE_P(Reads, CacheAsFound, testing::ValuesIn(kCases), testing_support::CaseName());

}  // namespace
