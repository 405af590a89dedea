#include "check17.h"
#include "environment.h"
#include "program.h"
#include "upgrade17.h"

int main(int argc, char** argv) {
  const ProgramOptions options = StartProgram(
      argc, argv,
      ProgramInfo{"convert17",
                  "Converts the Quelmyr files DATA\\USERS.DAT, DATA\\NPCS.DAT and DATA\\KING.DAT\n"
                  "from release 0.16 to 0.17.",
                  "0.16 to 0.17"});
  InitEnvironment();
  if (options.check) CheckUpgrade17();
  RunUpgrade17();
}
