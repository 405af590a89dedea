// The main program of convert16: converts "DATA\MAIL.DAT" from the 0.14/0.15
// layout to the 0.16 layout through "DATA\MAIL.TMP", then removes the files
// that release 0.16 no longer wants (stale_files16.h).
#pragma once

// The run from the banner to the end of the program; never returns.
[[noreturn]] void RunUpgrade16();
