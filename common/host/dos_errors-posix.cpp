// The host's errors as DOS codes, on a POSIX host.
#include "dos_errors.h"

#include <cerrno>

#include "dos_codes.h"

namespace host {
namespace {

struct Mapping {
  int hostError;
  int dosCode;
};

constexpr Mapping kTable[] = {
    {ENOENT, dos_code::kFileNotFound},       {ENOTDIR, dos_code::kPathNotFound},
    {ENAMETOOLONG, dos_code::kPathNotFound}, {ELOOP, dos_code::kPathNotFound},
    {EMFILE, dos_code::kTooManyOpenFiles},   {ENFILE, dos_code::kTooManyOpenFiles},
    {EACCES, dos_code::kAccessDenied},       {EPERM, dos_code::kAccessDenied},
    {EROFS, dos_code::kAccessDenied},        {EEXIST, dos_code::kAccessDenied},
    {EISDIR, dos_code::kAccessDenied},       {ETXTBSY, dos_code::kAccessDenied},
    {EBUSY, dos_code::kAccessDenied},        {ENOTEMPTY, dos_code::kAccessDenied},
    {EBADF, dos_code::kInvalidHandle},       {EXDEV, dos_code::kNotSameDevice},
    {ENOSPC, dos_code::kDiskWrite},          {EDQUOT, dos_code::kDiskWrite},
    {EFBIG, dos_code::kDiskWrite},           {EIO, dos_code::kGeneralFailure},
    {ENXIO, dos_code::kDriveNotReady},       {ENODEV, dos_code::kDriveNotReady},
#ifdef ENOMEDIUM  // Linux's own: a drive without its medium
    {ENOMEDIUM, dos_code::kDriveNotReady},
#endif
};

}  // namespace

int DosCodeForHostError(int hostError, FileStep step) {
  for (const Mapping& mapping : kTable) {
    if (mapping.hostError == hostError) return mapping.dosCode;
  }
  return DosCodeForUnknownError(step);
}

bool IsDiskFailure(int dosCode, int hostError) {
  if (hostError == 0) return dosCode == dos_code::kDiskWrite;
  // The errors the table gives as a full disk (at a step whose unknown errors
  // are not one), and the disk's own failure.
  return DosCodeForHostError(hostError, FileStep::kOpen) == dos_code::kDiskWrite || hostError == EIO;
}

}  // namespace host
