#include "check16.h"
#include "environment.h"
#include "program.h"
#include "upgrade16.h"

int main(int argc, char** argv) {
  const ProgramOptions options = StartProgram(
      argc, argv,
      ProgramInfo{"convert16",
                  "Converts the Quelmyr mail file DATA\\MAIL.DAT from release 0.14 or 0.15 to 0.16.",
                  "0.14 or 0.15 to 0.16"});
  InitEnvironment();
  if (options.check) CheckUpgrade16();
  RunUpgrade16();
}
