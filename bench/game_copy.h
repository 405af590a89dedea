// The fresh copy of a game that each run gets, and the state of its files
// in the host's cache.
#pragma once

#include <cstdint>
#include <filesystem>

// Copies the game `from` into `to` (replacing what stood there) through the
// cache, so that the copy's files stay in it as the game that wrote them
// leaves them; every file and directory of the copy is synced, and the
// whole file system, so that no write-back or discard of this copy or of
// the one it replaced goes on while the next run is timed. The source's
// pages are let go of once read.
void CopyGame(const std::filesystem::path& from, const std::filesystem::path& to);

// Syncs each file below `game` and lets go of its pages in the cache.
void LetGoOfCache(const std::filesystem::path& game);

// How much of the files below `game` stands in the cache (mincore).
struct Residency {
  std::uint64_t resident = 0;  // bytes
  std::uint64_t total = 0;
};
Residency ResidencyOf(const std::filesystem::path& game);
