// The backup that --backup=DIR asks for, above the host (host/backup_copy.h
// copies): which files the run copies, the room they take, and the copy
// itself after the plan and before the first change, with the screen's line
// that says where the files are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan_entries.h"

// The exit status of a run whose backup could not be made: nothing was
// touched. The closing warning's status, as for too little room.
inline constexpr int kBackupFailedStatus = 1;

// The files that the run will change or erase and that are there, as DOS
// paths, in the order the run meets them: each file it converts (and the
// leftover temporary file beside it that the conversion replaces), puts in
// place (its temporary file and its kept file) or removes as a leftover,
// then the files a whole upgrade erases. None without a backup.
std::vector<std::string> FilesToBackUp(const UpgradePlan& plan);

// The bytes the backup takes on the disk of `dosDirectory`: 0 without a
// backup or where the backup lies on another disk.
std::uint64_t BackupRoomOnTheDiskOf(const UpgradePlan& plan, const char* dosDirectory);

// The plan's note of the backup's room, and its finding where the backup
// would not fit or cannot be written by the account that does the work.
void LookAtTheBackup(UpgradePlan& plan);

// Copies the files into the backup, synced, after the plan and before the
// first change. A copy that fails ends the run with status 1, every file of
// the game as it was, and removes what it had copied.
void MakeTheBackup(const UpgradePlan& plan);

// "The files as they were are kept in /abs/DIR." in `colour` (a colour, or
// kColourInForce); nothing without a backup.
void ShowWhereTheBackupIs(int colour);
