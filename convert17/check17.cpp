/*
 * Hands convert17's table to the shared CheckUpgrade, which must not return.
 */
#include "check17.h"

#include "upgrade_check.h"
#include "upgrade_files17.h"

void CheckUpgrade17() { CheckUpgrade(kUpgrade17); }
