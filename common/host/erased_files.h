// The files that this run erased, so that a file renamed onto the path of
// one of them takes its place as it was: its host spelling (a DOS name may
// be spelled in any case on the host) and, on Windows, its attributes; and
// the erases that wait for that rename to replace the file in one step.
// Both hosts' Rename use it.
#pragma once

#include <cstdint>
#include <string>

#include "dos_path.h"
#include "file_identity.h"

namespace host {

struct ErasedFile {
  std::string path;          // the host path, its name as the directory spelled it
  std::string directory;     // the host path of its directory
  std::uint32_t attributes;  // the host's file attributes, where it keeps them
  // An erase that waits for the rename: the file stays under its name until
  // the file renamed onto it takes its place in one step. `identity` is the
  // file the run opened, which the replacement checks again.
  bool pending = false;
  FileIdentity identity;
};

void NoteErased(const ErasedFile& erased);

// The file erased in this run that `to` names (the same directory, the name
// ignoring case), or nullptr; forgotten once a rename has taken its place.
const ErasedFile* FindErased(const HostPath& to);
void ForgetErased(const ErasedFile* erased);

}  // namespace host
