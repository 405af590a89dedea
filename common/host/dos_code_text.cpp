/*
 * Holds what the DOS error codes need on every host alike: the fallback code by step, which each
 * host's DosCodeForHostError returns when its table has no match, and the text of a code.
 */
#include "dos_errors.h"

#include "dos_codes.h"

namespace host {

// IsDiskFailure relies on the default here: it asks with kOpen, so an unknown error gives 162 and
// not 101, and is not taken for a full disk.
int DosCodeForUnknownError(FileStep step) {
  switch (step) {
    case FileStep::kRead:
      return dos_code::kDiskRead;
    case FileStep::kWrite:
      return dos_code::kDiskWrite;
    default:
      return dos_code::kGeneralFailure;
  }
}

// Returns string literals, so the pointer stays valid and is never freed.
const char* DosCodeText(int dosCode) {
  switch (dosCode) {
    case dos_code::kFileNotFound:
      return "file not found";
    case dos_code::kPathNotFound:
      return "path not found";
    case dos_code::kTooManyOpenFiles:
      return "too many open files";
    case dos_code::kAccessDenied:
      return "access denied";
    case dos_code::kInvalidHandle:
      return "invalid handle";
    case dos_code::kNotSameDevice:
      return "not the same device";
    case dos_code::kDiskRead:
      return "read past the end of the file";
    case dos_code::kDiskWrite:
      return "write failed, or the disk is full";
    case dos_code::kFileNotOpen:
      return "file not open";
    case dos_code::kDriveNotReady:
      return "drive not ready";
    case dos_code::kGeneralFailure:
      return "general failure";
    case dos_code::kRangeError:
      return "value out of range";
    case dos_code::kHeapOverflow:
      return "not enough memory";
    default:
      // Only codes without a case get here: 156 lies in 150 to 199 and gives "device error", 255
      // gives "error"; 152 and 162 were answered above.
      return dosCode >= dos_code::kDeviceErrorBase && dosCode < dos_code::kRunTimeErrorBase ? "device error"
                                                                                            : "error";
  }
}

}  // namespace host
