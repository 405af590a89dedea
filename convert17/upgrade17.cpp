/*
 * Runs the shared upgrade routine on the table kUpgrade17.
 */
#include "upgrade17.h"

#include "upgrade_files17.h"
#include "upgrade_run.h"

void RunUpgrade17() { RunUpgrade(kUpgrade17); }
