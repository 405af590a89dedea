// The closing message of both programs when the deciding file was missing
// (or, in convert17, when a file operation failed).
#pragma once

// The exit status of a run that ends with these lines: the upgrade did not
// go through as a whole, which a script must be able to tell from success.
inline constexpr int kWarningStatus = 1;

// Two blank lines, three white lines that send the operator back to the
// backup, and a blank line.
void WriteWarningLines();
