// What convert17 looks at after the answer and before the first file is
// changed, beside the room (EnsureRoom): whatever would stop the upgrade
// part way is found while every file is still as it was.
#pragma once

// Says on standard error when this is no game directory; ends the program
// with kFileInUseStatus when another process holds a file it would convert
// open; ends it with the run-time error report for 201, as the conversion
// would, when a player record holds a value that 0.17 does not allow or the
// king file holds more records than 0.17 allows. Returns when the upgrade
// can start.
void EnsureTheUpgradeCanStart17();
