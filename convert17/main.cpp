/*
 * Runs convert17, taking the options first because they decide whether CheckUpgrade17 is called
 * ahead of RunUpgrade17.
 */
#include "check17.h"
#include "environment.h"
#include "program.h"
#include "upgrade17.h"
#include "upgrade_files17.h"

int main(int argc, char** argv) {
  const ProgramOptions options = StartProgram(argc, argv, kUpgrade17);
  InitEnvironment();
  if (options.check) CheckUpgrade17();
  RunUpgrade17();
}
