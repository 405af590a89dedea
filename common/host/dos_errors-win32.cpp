#include "dos_errors.h"

#include <windows.h>

#include "dos_codes.h"

namespace host {
namespace {

struct Mapping {
  DWORD hostError;
  int dosCode;
};

// Not in every SDK's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

constexpr Mapping kTable[] = {
    {ERROR_FILE_NOT_FOUND, dos_code::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, dos_code::kPathNotFound},
    {ERROR_INVALID_DRIVE, dos_code::kPathNotFound},
    {ERROR_INVALID_NAME, dos_code::kPathNotFound},
    {ERROR_BAD_PATHNAME, dos_code::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, dos_code::kPathNotFound},
    {ERROR_DIRECTORY, dos_code::kPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, dos_code::kPathNotFound},  // a loop of links
    {ERROR_TOO_MANY_OPEN_FILES, dos_code::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, dos_code::kAccessDenied},
    {ERROR_CURRENT_DIRECTORY, dos_code::kAccessDenied},
    {ERROR_SHARING_VIOLATION, dos_code::kAccessDenied},
    {ERROR_LOCK_VIOLATION, dos_code::kAccessDenied},
    {ERROR_FILE_EXISTS, dos_code::kAccessDenied},
    {ERROR_ALREADY_EXISTS, dos_code::kAccessDenied},
    {ERROR_DIR_NOT_EMPTY, dos_code::kAccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, dos_code::kAccessDenied},
    {ERROR_DELETE_PENDING, dos_code::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, dos_code::kAccessDenied},
    {ERROR_INVALID_HANDLE, dos_code::kInvalidHandle},
    {ERROR_NOT_SAME_DEVICE, dos_code::kNotSameDevice},
    {ERROR_HANDLE_EOF, dos_code::kDiskRead},
    {ERROR_HANDLE_DISK_FULL, dos_code::kDiskWrite},
    {ERROR_DISK_FULL, dos_code::kDiskWrite},
    {kErrorDiskQuotaExceeded, dos_code::kDiskWrite},
    {ERROR_FILE_TOO_LARGE, dos_code::kDiskWrite},
    {ERROR_DEV_NOT_EXIST, dos_code::kDriveNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, dos_code::kDriveNotReady},
    {ERROR_IO_DEVICE, dos_code::kGeneralFailure},
};

}  // namespace

int DosCodeForHostError(int hostError, FileStep step) {
  const auto error = static_cast<DWORD>(hostError);
  // The Win32 error numbers up to 18 are the DOS codes themselves; 19 to 31
  // are the DOS critical errors 0 to 12, which the run-time reports as
  // device errors 150 to 162.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return dos_code::kDeviceErrorBase + static_cast<int>(error - ERROR_WRITE_PROTECT);
  }
  for (const Mapping& mapping : kTable) {
    if (mapping.hostError == error) return mapping.dosCode;
  }
  return DosCodeForUnknownError(step);
}

bool IsDiskFailure(int dosCode, int hostError) {
  if (hostError == 0) return dosCode == dos_code::kDiskWrite;
  // The errors the table gives as a full disk (at a step whose unknown errors
  // are not one), and the disk's own failure.
  return DosCodeForHostError(hostError, FileStep::kOpen) == dos_code::kDiskWrite ||
         hostError == ERROR_IO_DEVICE;
}

}  // namespace host
