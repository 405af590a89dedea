// The least a conversion in place that no crash can harm does with one
// file: the old file read in 1 MiB reads; each record made the new size by
// the smallest change (its old bytes that fit, zeros after them) into 1 MiB
// writes of the temporary file beside it, written out behind the writes
// and kept out of the cache; the temporary file synced, the directory
// synced, the temporary file renamed over the old name, the directory
// synced again.
#pragma once

#include "floor_job.h"
#include "game_dirs.h"

// False, having done nothing, where the old file is not there.
bool ConvertInPlace(GameDirs& dirs, const FloorFile& file);
