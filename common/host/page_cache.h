// Reads that leave the host's cache as they found it. A file read once from
// its start, to look at it, brings into the cache every page that was not
// there; kept, those pages push out what the host and the rest of the run
// would use, and on some machines each fresh page costs more than its read.
// Released, they cost nothing later. Pages the cache held before the reads
// are kept, so that a file read often stays at hand for the conversion that
// follows.
//
// Before the first read, the reader learns which pages of the file the
// cache holds (the host reads ahead of a read, so later would be too late);
// each time its reads have passed a stretch, it lets the host drop the
// pages of the stretch that the cache did not hold then, and at its end
// those of the rest of the file (what the host read ahead). Where the host
// cannot tell what its cache holds (no such question, a file system that
// cannot be mapped, an account the host does not answer for that file, a
// cache scattered into more runs than are kept), or has no such hints
// (Windows), nothing is released there: a hint changes nothing the reader
// sees, and its failure is never a failure of the reads.
#pragma once

#include <cstdint>
#include <memory>

#include "host_files.h"

namespace host {

class CacheAsFound {
 public:
  // For reads of `file`, of `size` bytes, from its start on and in order.
  CacheAsFound(FileHandle& file, std::uint64_t size);
  // Releases what the reads brought in, also where they stopped early; the
  // file must still be open.
  ~CacheAsFound();
  CacheAsFound(const CacheAsFound&) = delete;
  CacheAsFound& operator=(const CacheAsFound&) = delete;

  // Before each read: the read of bytes at `offset`, at or after the end of
  // the one before.
  void Reading(std::uint64_t offset);

  // The stretch whose pages are learnt at once, and released at once.
  static constexpr std::uint64_t kStretch = std::uint64_t{8} * 1024 * 1024;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
