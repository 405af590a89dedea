// The file that convert16 converts, as its check and the room the upgrade
// needs see it.
#pragma once

#include "upgrade_check.h"

extern const CheckedFile kMailFile;
