// The files that release 0.16 no longer wants, which convert16 erases after
// a complete conversion of the mail file: the online list and the eight
// intro screens.
#pragma once

// The intro screens of the old releases, looked for in "DATA\" only.
extern const char* const introScreenNames[8];

// The online list that the cleanup erases, the first found: "ONLINERS.DAT",
// else "DATA\\ONLINERS.DAT"; nullptr when neither is found.
const char* OnlineListToErase();

// Erases the online list and the eight intro screens, reporting in light red
// what it erases and what it cannot erase. A failed erase never ends the run.
void RemoveStaleFiles();
