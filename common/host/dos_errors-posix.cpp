#include "dos_errors.h"

#include <cerrno>

#include "../io_result.h"

namespace host {
namespace {

struct Mapping {
  int hostError;
  int dosCode;
};

constexpr int kDriveNotReady = io_code::kDeviceErrorBase + 2;

constexpr Mapping kTable[] = {
    {ENOENT, io_code::kFileNotFound},
    {ENOTDIR, io_code::kPathNotFound},
    {ENAMETOOLONG, io_code::kPathNotFound},
    {ELOOP, io_code::kPathNotFound},
    {EMFILE, io_code::kTooManyOpenFiles},
    {ENFILE, io_code::kTooManyOpenFiles},
    {EACCES, io_code::kAccessDenied},
    {EPERM, io_code::kAccessDenied},
    {EROFS, io_code::kAccessDenied},
    {EEXIST, io_code::kAccessDenied},
    {EISDIR, io_code::kAccessDenied},
    {ETXTBSY, io_code::kAccessDenied},
    {EBUSY, io_code::kAccessDenied},
    {ENOTEMPTY, io_code::kAccessDenied},
    {EBADF, io_code::kInvalidHandle},
    {EXDEV, io_code::kNotSameDevice},
    {ENOSPC, io_code::kDiskWrite},
    {EDQUOT, io_code::kDiskWrite},
    {EFBIG, io_code::kDiskWrite},
    {EIO, io_code::kGeneralFailure},
    {ENXIO, kDriveNotReady},
    {ENODEV, kDriveNotReady},
    {ENOMEDIUM, kDriveNotReady},
};

}  // namespace

int DosCodeForHostError(int hostError, FileStep step) {
  for (const Mapping& mapping : kTable) {
    if (mapping.hostError == hostError) return mapping.dosCode;
  }
  switch (step) {
    case FileStep::kRead: return io_code::kDiskRead;
    case FileStep::kWrite: return io_code::kDiskWrite;
    default: return io_code::kGeneralFailure;
  }
}

}  // namespace host
