// The stale files of a job erased, each from the first of its places that
// has it, and the directories that lost one synced.
#pragma once

#include <span>

#include "floor_job.h"
#include "game_dirs.h"

void EraseStaleFiles(GameDirs& dirs, std::span<const StaleFile> files);
