// The copy of the game's files that --backup=DIR asks for: a new or empty
// directory outside the game directory, resolved and opened as the operator
// (before the run takes another account) and reached from then on only
// through its handle, into which every file the run will change or erase is
// copied under its host path in the game directory ("DATA/MAIL.DAT",
// "data/mail.dat", "ONLINERS.DAT"), with its owner, group, mode and times
// (and, on Linux, its ACL and extended attributes), each file and each
// directory synced, before the first change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_files.h"

namespace host {

// Looks at DIR as the operator typed it, from the current directory before
// -C is entered: opens the directory that is to hold it, and DIR itself
// where it is there (never through a link at its last component). "" or the
// refusal, for standard error.
std::string PlaceBackup(const std::string& path);

// Whether PlaceBackup has placed a backup directory for this run.
bool BackupAsked();

// In the game directory: refuses a DIR that is the game directory or lies
// inside it (told by device and inode, walking up from DIR's parent), that
// is no directory (a link included), or that is not empty. "" or the
// refusal.
std::string CheckBackupPlace();

// Makes DIR where it is not there (mode 0700, its parent must be there) and
// opens it; "" or what failed. Called as the operator, before the run takes
// another account.
std::string MakeBackupDirectory();

// Gives a DIR that MakeBackupDirectory made to the account that the run is
// about to work as, so that the copies can be made as that account. A DIR
// that was there already is left as it is.
void GiveBackupDirectoryTo(std::uint32_t owner, std::uint32_t group);

// Whether the account that does the work may make files in DIR (true for a
// DIR not made yet: the run makes it for that account).
bool BackupWritable();

// DIR as an absolute path, for the screen and the lines that name it.
std::string BackupPath();

// The room free on DIR's disk (on its parent's while DIR is not made yet),
// as the account that does the work may fill it.
Outcome BackupFreeSpace(std::uint64_t& bytes);

// Whether DIR lies on the same disk as the DOS directory ("DATA").
bool BackupOnTheDiskOf(std::string_view dosDirectory);

// Copies the game's file at `dosPath` into DIR: a reflink where the file
// system can make one, else a copy; its directories below DIR made as the
// game spells them. `failed` says what failed, for the line that ends the
// run ("DATA/MAIL.DAT: No space left on device").
Outcome CopyIntoBackup(std::string_view dosPath, std::string& failed);

// Gives the directories made in DIR their modes and times and syncs them,
// DIR and its entry too; the backup is then durable.
Outcome FinishBackup(std::string& failed);

// Removes what this run copied into DIR (after a failed backup), and DIR
// itself where the run made it and may remove it.
void RemoveBackup();

}  // namespace host
