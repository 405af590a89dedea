/*
 * Starts the converter, calls the check first when the options ask for it, then runs the upgrade.
 */
#include "check16.h"
#include "environment.h"
#include "program.h"
#include "upgrade16.h"
#include "upgrade_files16.h"

int main(int argc, char** argv) {
  const ProgramOptions options = StartProgram(argc, argv, kUpgrade16);
  InitEnvironment();
  if (options.check) CheckUpgrade16();
  RunUpgrade16();
}
