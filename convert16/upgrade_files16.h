// What convert16 upgrades: the mail file, from release 0.14 or 0.15 to 0.16,
// and the online list that its cleanup erases afterwards.
#pragma once

#include "upgrade_table.h"

extern const UpgradeFile kMailFile;
extern const Upgrade kUpgrade16;

// The online list that the cleanup erases, the first found: "ONLINERS.DAT",
// else "DATA\\ONLINERS.DAT"; nullptr when neither is found.
const char* OnlineListToErase();
