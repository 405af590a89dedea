// What convert16 looks at after the answer and before the first file is
// changed, beside the room (EnsureRoom): whatever would stop the upgrade
// part way is found while every file is still as it was.
#pragma once

#include <string>
#include <vector>

// The files the upgrade changes: the mail file when it will be converted,
// and the online list that the cleanup erases once the mail file is found.
std::vector<std::string> FilesTheUpgradeChanges16();

// Says on standard error when this is no game directory; ends the program
// with kFileInUseStatus when another process holds a file that the upgrade
// changes open. Returns when the upgrade can start.
void EnsureTheUpgradeCanStart16();
