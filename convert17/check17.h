// convert17 --check: reads the player and king files and reports what the
// upgrade would meet, every value that 0.17 does not allow included;
// changes nothing.
#pragma once

#include "upgrade_check.h"

// The files of the upgrade in the order it converts them, as the check and
// the room the upgrade needs see them: the users, the non-player
// characters, the kings.
extern const CheckedFile kUpgradeFiles17[3];

[[noreturn]] void CheckUpgrade17();

// Ends the run, every file as it was, when the disk has too little room.
void EnsureRoom17();
