// The file that convert16 converts, as its check and the room the upgrade
// needs see it, and the online list that it erases.
#pragma once

#include "upgrade_check.h"

extern const CheckedFile kMailFile;

// The online list that the cleanup erases, the first found: "ONLINERS.DAT",
// else "DATA\\ONLINERS.DAT"; nullptr when neither is found.
const char* OnlineListToErase();
