// The run of an upgrade, the same for every program: the banner, the files
// and the question; one look at every file (upgrade_plan.h), which ends the
// run before the first change where it finds what would stop it; each file
// converted through its temporary file by the file sequence, or skipped,
// left or put in its place as its plan says; the closing message and the
// key pause. What differs between the programs comes from their tables.
#pragma once

#include "upgrade_table.h"

// The run from the banner to the end of the program; never returns.
[[noreturn]] void RunUpgrade(const Upgrade& upgrade);
