// What a converted file keeps of the file it replaces on a POSIX host: its
// owner, group, permission bits, ACL entries and extended attributes, taken
// when the old file is opened and given to its temporary file, through the
// handle, before the replacement.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace host {

// The file being converted is the one just opened for reading and writing
// (`fd`, in the open directory `directory`, at the host path `path`, as
// `info` describes it): its attributes are read now.
void NoteConvertedFile(int fd, int directory, const std::string& path, const struct stat& info);

// No file is being converted (another is about to be opened).
void ForgetConvertedFile();

// Gives the temporary file the owner, group, permission bits and extended
// attributes of the file being converted beside it (a file made without
// one gets the mode any new file gets). A change that the host or the file
// system refuses is reported on standard error and left; any other failure
// fails the close: its host error, where there is one. The temporary file
// is open as `fd`, in the open directory `directory`, at `hostPath`.
std::optional<int> KeepAttributes(int fd, int directory, const std::string& hostPath);

}  // namespace host
