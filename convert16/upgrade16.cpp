/*
 * Hands convert16's table to the shared RunUpgrade, which must not return.
 */
#include "upgrade16.h"

#include "upgrade_files16.h"
#include "upgrade_run.h"

void RunUpgrade16() { RunUpgrade(kUpgrade16); }
