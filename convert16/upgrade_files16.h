// What convert16 upgrades: the mail file, from release 0.14 or 0.15 to 0.16;
// its cleanup erases the stale files afterwards (stale_files16.h).
#pragma once

#include "upgrade_table.h"

extern const UpgradeFile kMailFile;
extern const Upgrade kUpgrade16;
