// What convert17 upgrades: the player files and the king file, from release
// 0.16 to 0.17, in the order it converts them (the users, the non-player
// characters, the kings).
#pragma once

#include "upgrade_table.h"

extern const UpgradeFile kUpgradeFiles17[3];
extern const Upgrade kUpgrade17;
