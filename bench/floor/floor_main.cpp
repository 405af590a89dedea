// quelmyr-floor JOB GAME: the job of one program (convert16, convert17) in
// a game directory, done as plainly as a conversion in place which no crash
// can harm can do it, in one thread, for the benchmark to measure the
// program against (bench/against_the_floor.cpp): each file the program converts, in its
// order (floor_conversion.h); then, after a whole upgrade, the stale files
// the program erases (stale_erase.h). It shows nothing; a failed call ends
// it with one line on standard error and status 1; a wrong command line,
// status 2.
#include <cstdio>
#include <cstring>

#include "floor_conversion.h"
#include "floor_facts.h"
#include "stale_erase.h"

int main(int argc, char** argv) {
  const FloorJob* job = nullptr;
  for (const FloorJob& each : kFloorJobs) {
    if (argc == 3 && std::strcmp(argv[1], each.program) == 0) job = &each;
  }
  if (job == nullptr) {
    std::fprintf(stderr, "usage: quelmyr-floor JOB GAME_DIRECTORY\n  JOB:");
    for (const FloorJob& each : kFloorJobs) std::fprintf(stderr, " %s", each.program);
    std::fprintf(stderr, "\n");
    return 2;
  }
  GameDirs dirs(argv[2]);
  bool whole = true;
  for (const FloorFile& file : job->files) whole = ConvertInPlace(dirs, file) && whole;
  if (whole) EraseStaleFiles(dirs, job->staleFiles);
  return 0;
}
