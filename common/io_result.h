// The pending I/O result of the file and console services, and the ways a
// program ends.
//
// A failing operation stores its code (a DOS error code, or 100, 101, 103)
// as the pending result, replacing an earlier one; a success leaves it alone.
// The caller takes it with TakeIoResult() or checks it with CheckIo().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "source_location.h"

namespace io_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kDeviceErrorBase = 150;
inline constexpr int kGeneralFailure = 162;
inline constexpr int kRangeError = 201;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kBreak = 255;
}  // namespace io_code

// Stores a failure code as the pending result; 0 is ignored. hostError is
// the raw host error behind it (0 when there is none), kept for diagnostics.
void SetIoFailure(int code, int hostError = 0);

// Returns the pending code (0 = none) and resets it to 0.
int TakeIoResult();

// The raw host error of the last failure stored, 0 when none.
int LastHostError();

// With nothing pending, nothing happens. Otherwise the program ends with the
// run-time error report for the pending code.
void CheckIo(SourceLocation where = SourceLocation::current());

// Ends the program with the run-time error report for `code`:
// "Runtime error 005 at 1A2B:0042." on standard output, exit status `code`.
[[noreturn]] void RunError(int code,
                           SourceLocation where = SourceLocation::current());

// Ends the program with that exit status and no message.
[[noreturn]] void EndProgram(int exitCode);

// Tests that run a driver in-process set a hook that leaves the run instead
// of the process (by throwing); nullptr puts the real end back.
using EndProgramHook = void (*)(int exitCode);
void SetEndProgramHook(EndProgramHook hook);

// A block of heap memory held to the end of the run; a block that cannot be
// had ends the program with the run-time error report for 203.
void* TakeHeapBlock(std::size_t size,
                    SourceLocation where = SourceLocation::current());

// The place shown in the run-time error report for a source location: four
// hexadecimal digits, a colon and four more, the same for the same place.
std::string ErrorPlace(SourceLocation where);
