// The codes that file and console operations give, as DOS gave them, and the
// run-time error codes of the programs' own ends: the one place that states
// them.
#pragma once

namespace host::dos_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kDeviceErrorBase = 150;  // a device error: 150 plus the DOS critical error
inline constexpr int kDriveNotReady = 152;
inline constexpr int kGeneralFailure = 162;
inline constexpr int kRunTimeErrorBase = 200;  // the run-time's own errors from here on
inline constexpr int kRangeError = 201;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kBreak = 255;
}  // namespace host::dos_code
