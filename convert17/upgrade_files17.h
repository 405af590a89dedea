// The files that convert17 converts, in the order it converts them (the
// users, the non-player characters, the kings), as its check and the room
// the upgrade needs see them.
#pragma once

#include "upgrade_check.h"

extern const CheckedFile kUpgradeFiles17[3];
