/*
 * Writes the closing warning as fixed text and does not end the program: the caller does that
 * afterwards, with kWarningStatus.
 */
#include "warning_lines.h"

#include "colors.h"
#include "console_kit.h"

void WriteWarningLines() {
  BlankLine();
  BlankLine();
  WriteLineColor(color::kWhite, "Something went wrong! Replace your backup and repeat the process.");
  WriteLineColor(color::kWhite, "Read the update docs carefully before attempting to run this program.");
  WriteLineColor(color::kWhite, "You might be trying to upgrade from an incorrect version of Quelmyr.");
  BlankLine();
}
