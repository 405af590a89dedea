// The closing message of both programs when the deciding file was missing
// (or, in convert17, when a file operation failed).
#pragma once

// Two blank lines, three white lines that send the operator back to the
// backup, and a blank line.
void WriteWarningLines();
