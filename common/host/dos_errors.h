// Host errors as DOS error codes: one table, in one place.
#pragma once

namespace host {

// What was being done when the host error struck; it decides the code of an
// error that the table does not know.
enum class FileStep { kOpen, kCreate, kRead, kWrite, kSeek, kSize, kClose, kErase, kRename };

// The DOS code for a host error number. An unknown host error never passes
// through as its raw number: a read gives 100, a write 101, anything else
// 162 (general failure).
int DosCodeForHostError(int hostError, FileStep step);

// The code of a host error that a host's table does not know, by the step:
// what DosCodeForHostError gives for it on every host alike.
int DosCodeForUnknownError(FileStep step);

// Whether a failed read or write failed because of the disk itself (no
// room, a quota, a file-size limit, an I/O error) rather than because of
// its one record: a short write without a host error counts as a full disk,
// a short read (the file ends early) does not.
bool IsDiskFailure(int dosCode, int hostError);

// What a DOS code means, in a few words ("access denied"), for the lines
// that tell the operator what failed where the host gave no error of its own.
const char* DosCodeText(int dosCode);

}  // namespace host
