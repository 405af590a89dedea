/*
 * Keeps one process-wide list of erased files, searched in the order they were noted. FindErased
 * returns a pointer into that list, which a later NoteErased or ForgetErased can invalidate.
 */
#include "erased_files.h"

#include <algorithm>
#include <vector>

namespace host {
namespace {

std::vector<ErasedFile>& Erased() {
  static std::vector<ErasedFile> erased;
  return erased;
}

std::string BaseName(const std::string& path) {
  // The colon counts too: "C:MAIL.DAT" gives "MAIL.DAT".
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void NoteErased(const ErasedFile& erased) { Erased().push_back(erased); }

const ErasedFile* FindErased(const HostPath& to) {
  for (const ErasedFile& erased : Erased()) {
    if (SameNameIgnoringCase(erased.directory, to.directory) &&
        SameNameIgnoringCase(BaseName(erased.path), BaseName(to.path))) {
      return &erased;
    }
  }
  return nullptr;
}

void ForgetErased(const ErasedFile* erased) {
  // Matches by address, not by name, so a second entry for the same path stays.
  std::erase_if(Erased(), [erased](const ErasedFile& each) { return &each == erased; });
}

}  // namespace host
