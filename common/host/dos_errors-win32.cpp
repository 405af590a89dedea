#include "dos_errors.h"

#include <windows.h>

#include "../io_result.h"

namespace host {
namespace {

struct Mapping {
  DWORD hostError;
  int dosCode;
};

// The Win32 error numbers up to 18 are the DOS codes themselves; 19 to 31
// are the DOS critical errors 0 to 12, which the run-time reports as
// device errors 150 to 162.
// Not in every SDK's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

constexpr Mapping kTable[] = {
    {ERROR_FILE_NOT_FOUND, io_code::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, io_code::kPathNotFound},
    {ERROR_INVALID_DRIVE, io_code::kPathNotFound},
    {ERROR_INVALID_NAME, io_code::kPathNotFound},
    {ERROR_BAD_PATHNAME, io_code::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, io_code::kPathNotFound},
    {ERROR_DIRECTORY, io_code::kPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, io_code::kPathNotFound},  // a loop of links
    {ERROR_TOO_MANY_OPEN_FILES, io_code::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, io_code::kAccessDenied},
    {ERROR_CURRENT_DIRECTORY, io_code::kAccessDenied},
    {ERROR_SHARING_VIOLATION, io_code::kAccessDenied},
    {ERROR_LOCK_VIOLATION, io_code::kAccessDenied},
    {ERROR_FILE_EXISTS, io_code::kAccessDenied},
    {ERROR_ALREADY_EXISTS, io_code::kAccessDenied},
    {ERROR_DIR_NOT_EMPTY, io_code::kAccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, io_code::kAccessDenied},
    {ERROR_DELETE_PENDING, io_code::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, io_code::kAccessDenied},
    {ERROR_INVALID_HANDLE, io_code::kInvalidHandle},
    {ERROR_NOT_SAME_DEVICE, io_code::kNotSameDevice},
    {ERROR_HANDLE_EOF, io_code::kDiskRead},
    {ERROR_HANDLE_DISK_FULL, io_code::kDiskWrite},
    {ERROR_DISK_FULL, io_code::kDiskWrite},
    {kErrorDiskQuotaExceeded, io_code::kDiskWrite},
    {ERROR_FILE_TOO_LARGE, io_code::kDiskWrite},
    {ERROR_DEV_NOT_EXIST, io_code::kDeviceErrorBase + 2},
    {ERROR_NO_MEDIA_IN_DRIVE, io_code::kDeviceErrorBase + 2},
    {ERROR_IO_DEVICE, io_code::kGeneralFailure},
};

}  // namespace

int DosCodeForHostError(int hostError, FileStep step) {
  const auto error = static_cast<DWORD>(hostError);
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return io_code::kDeviceErrorBase + static_cast<int>(error - ERROR_WRITE_PROTECT);
  }
  for (const Mapping& mapping : kTable) {
    if (mapping.hostError == error) return mapping.dosCode;
  }
  switch (step) {
    case FileStep::kRead: return io_code::kDiskRead;
    case FileStep::kWrite: return io_code::kDiskWrite;
    default: return io_code::kGeneralFailure;
  }
}

}  // namespace host
