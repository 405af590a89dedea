// convert16 --check: reads the mail file and reports what the upgrade would
// meet; changes nothing.
#pragma once

#include "upgrade_check.h"

// The mail file, as the check and the room the upgrade needs see it.
extern const CheckedFile kMailFile;

[[noreturn]] void CheckUpgrade16();

// Ends the run, every file as it was, when the disk has too little room.
void EnsureRoom16();
