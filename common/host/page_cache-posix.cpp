// What the cache holds, by mincore over a read-only mapping of a stretch
// that is never touched (so that the question itself brings nothing in):
// of the whole file before its first read, kept as the runs of pages held,
// and of each stretch again once the reads have passed it; the pages held
// then and not before are released with posix_fadvise. A host that answers
// only for the pages this process has touched (posix_calls-linux.cpp says
// when Linux does) says of every page that it is not held, before and after
// alike: nothing is then released.
#include "page_cache.h"

#include <fcntl.h>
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
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t page = 0;
  bool learnt = false;
  // The pages up to here were learnt, and those the cache held before the
  // first read are the runs in `held`, in order ([start, end) in bytes).
  std::uint64_t known = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held;
  std::uint64_t passed = 0;  // the stretches below were released
  std::vector<unsigned char> pages;
  // Pages brought in and not yet released: one run, which may go on in the
  // next stretch.
  std::uint64_t runStart = 0;
  std::uint64_t runEnd = 0;

  // Which of the pages of the stretch at `offset` the cache holds (bit 0 of
  // each byte of `pages`); false where the host does not tell.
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
      known = std::min(size, offset + kStretch);
    }
  }

  void Release(std::uint64_t start, std::uint64_t end) {
    if (start < end) {
      posixCalls.fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(end - start), POSIX_FADV_DONTNEED);
    }
  }

  // The pages of the stretch at `passed` that the cache holds now and did
  // not hold before the first read are released, but for a run that reaches
  // its end, which may go on in the next.
  void ReleaseNext() {
    const std::uint64_t offset = passed;
    passed += kStretch;
    if (offset >= known || !Ask(offset)) return;
    auto run = std::lower_bound(held.begin(), held.end(), offset,
                                [](const auto& each, std::uint64_t at) { return each.second <= at; });
    for (std::size_t k = 0; k < pages.size(); ++k) {
      const std::uint64_t at = offset + k * page;
      while (run != held.end() && run->second <= at) ++run;
      const bool heldBefore = run != held.end() && run->first <= at;
      if ((pages[k] & 1) == 0 || heldBefore) continue;
      if (at != runEnd) {
        Release(runStart, runEnd);
        runStart = at;
      }
      runEnd = at + page;
    }
  }
};

CacheAsFound::CacheAsFound(FileHandle& file, std::uint64_t size) : state_(std::make_unique<State>()) {
  state_->fd = static_cast<int>(file.native);
  state_->size = size;
  const long page = ::sysconf(_SC_PAGESIZE);
  state_->page = page > 0 ? static_cast<std::uint64_t>(page) : 0;
}

CacheAsFound::~CacheAsFound() {
  State& state = *state_;
  while (state.passed < state.known) state.ReleaseNext();
  state.Release(state.runStart, state.runEnd);
}

void CacheAsFound::Reading(std::uint64_t offset) {
  State& state = *state_;
  if (!state.learnt) state.Learn();
  while (state.passed + kStretch <= offset && state.passed < state.known) state.ReleaseNext();
}

}  // namespace host
