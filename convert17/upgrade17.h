// The main program of convert17: converts "DATA\USERS.DAT", "DATA\NPCS.DAT"
// and "DATA\KING.DAT" from the 0.16 layouts to the 0.17 layouts, each
// through a temporary file beside it, and reports every failed file
// operation with a File-Alert line.
#pragma once

// The run from the banner to the end of the program; never returns.
[[noreturn]] void RunUpgrade17();
