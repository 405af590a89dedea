// TEMP-MERGE stand-in until the host branch lands.
#include "host_files.h"
namespace host {
std::string KeptPath(std::string_view dosPath) {
  std::string kept(dosPath);
  if (!kept.empty()) kept.back() = '~';
  return kept;
}
Outcome PutLeftoverInPlace(std::string_view tmpDosPath, std::string_view dosPath, std::string_view) {
  return RenameFile(tmpDosPath, dosPath);
}
}  // namespace host
