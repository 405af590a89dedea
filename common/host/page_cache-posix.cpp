// What the cache holds, by mincore over a read-only mapping of a stretch
// that is never touched (so that the question itself brings nothing in), of
// the whole file before its first read, kept as the runs of pages held; the
// other pages are released (ReleaseRead) as the reads pass them. A host that
// does not answer for a file (posix_calls-linux.cpp says when Linux does
// not) says that every page is held: nothing is then released.
#include "page_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "posix_calls.h"

namespace host {
namespace {

// The runs of held pages kept at most; a cache more scattered than that is
// learnt up to there.
constexpr std::size_t kMostRuns = 8192;

}  // namespace

struct CacheAsFound::State {
  FileHandle* file = nullptr;
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t page = 0;
  bool learnt = false;
  // The pages up to here (the end of the page of the file's last byte) were
  // learnt, and those the cache held before the first read are the runs in
  // `held`, in order ([start, end) in bytes).
  std::uint64_t known = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held;
  std::uint64_t passed = 0;  // released up to here
  std::size_t next = 0;      // the first run of `held` not wholly below `passed`
  std::vector<unsigned char> pages;

  // Which of the pages of the stretch at `offset` the cache holds (bit 0 of
  // each byte of `pages`); false where the host cannot say.
  bool Ask(std::uint64_t offset) {
    const std::uint64_t bytes = std::min(kStretch, size - offset);
    const auto length = static_cast<std::size_t>((bytes + page - 1) / page * page);
    void* map = posixCalls.mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (map == MAP_FAILED) return false;
    pages.resize(length / page);
    const bool told = posixCalls.mincore(map, length, pages.data()) == 0;
    posixCalls.munmap(map, length);
    return told;
  }

  void Learn() {
    learnt = true;
    // A stretch of whole pages, whose mapping starts where the host can.
    if (page == 0 || kStretch % page != 0) return;
    for (std::uint64_t offset = 0; offset < size; offset += kStretch) {
      if (!Ask(offset)) return;
      const std::size_t before = held.size();
      for (std::size_t k = 0; k < pages.size(); ++k) {
        if ((pages[k] & 1) == 0) continue;
        const std::uint64_t at = offset + k * page;
        if (!held.empty() && held.back().second == at) {
          held.back().second = at + page;
        } else if (held.size() < kMostRuns) {
          held.emplace_back(at, at + page);
        } else {
          held.resize(before);  // the stretch is not known whole
          return;
        }
      }
      known = offset + pages.size() * page;
    }
  }

  // Releases the pages from `passed` up to `end` (at most `known`) that
  // the cache did not hold before the first read.
  void ReleaseUpTo(std::uint64_t end) {
    while (passed < end) {
      while (next < held.size() && held[next].second <= passed) ++next;
      if (next < held.size() && held[next].first <= passed) {
        passed = std::min(end, held[next].second);
        continue;
      }
      const std::uint64_t gap = next < held.size() ? std::min(end, held[next].first) : end;
      ReleaseRead(*file, passed, gap - passed);
      passed = gap;
    }
  }
};

CacheAsFound::CacheAsFound(FileHandle& file, std::uint64_t size) : state_(std::make_unique<State>()) {
  state_->file = &file;
  state_->fd = static_cast<int>(file.native);
  state_->size = size;
  const long page = ::sysconf(_SC_PAGESIZE);
  state_->page = page > 0 ? static_cast<std::uint64_t>(page) : 0;
}

CacheAsFound::~CacheAsFound() { state_->ReleaseUpTo(state_->known); }

void CacheAsFound::Reading(std::uint64_t offset) {
  State& state = *state_;
  if (!state.learnt) state.Learn();
  // The stretches wholly behind the read.
  state.ReleaseUpTo(std::min(state.known, offset / kStretch * kStretch));
}

}  // namespace host
