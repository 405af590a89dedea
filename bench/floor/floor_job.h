// One program's job as the floor does it: the files the program converts,
// in its order, and the stale files it erases afterwards. The jobs
// themselves (kFloorJobs, floor_facts.h) are written at build time from the
// programs' own tables by quelmyr-floor-facts (floor_facts_main.cpp), so
// that the floor links nothing of the programs and starts as a bare C
// program does.
#pragma once

#include <cstddef>
#include <span>

// Paths are below the game directory, with "/" between their parts.
struct FloorFile {
  const char* path;     // "DATA/MAIL.DAT"
  const char* tmpPath;  // the program's temporary file beside it: "DATA/MAIL.TMP"
  std::size_t oldSize;  // record sizes
  std::size_t newSize;
  std::size_t mostRecords;  // the most records the new release allows; 0 for no limit
};

// A stale file: the first of its places that is there is erased, its name
// matched as the programs match a name (the exact spelling first, else the
// first entry in byte order that is the same ignoring ASCII case).
struct StaleFile {
  const char* places[2];  // the second nullptr where it has one place
};

struct FloorJob {
  const char* program;  // "convert16"
  std::span<const FloorFile> files;
  std::span<const StaleFile> staleFiles;  // erased after a whole upgrade
};
