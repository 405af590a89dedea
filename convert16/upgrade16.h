// The main program of convert16: converts "DATA\MAIL.DAT" from the 0.14/0.15
// layout to the 0.16 layout through "DATA\MAIL.TMP", then removes the files
// that release 0.16 no longer wants.
#pragma once

// The run from the banner to the end of the program; never returns.
[[noreturn]] void RunUpgrade16();

// The intro screens of the old releases, looked for in "DATA\" only.
extern const char* const introScreenNames[8];

// Erases the online list and the eight intro screens, reporting in light red
// what it erases and what it cannot erase. A failed erase never ends the run.
void RemoveStaleFiles();
