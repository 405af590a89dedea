// The pending I/O result of the file and console services, and the ways a
// program ends.
//
// A failing operation stores its code (a DOS error code, or 100, 101, 103)
// as the pending result, replacing an earlier one; a success leaves it alone.
// The caller takes it with TakeIoResult() or checks it with CheckIo().
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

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
// the raw host error behind it (0 when there is none), and `where` says what
// failed ("DATA\MAIL.TMP: write of record 37"), both for the line on
// standard error that goes with the report or alert.
void SetIoFailure(int code, int hostError = 0, std::string_view where = {});

// Returns the pending code (0 = none) and resets it to 0.
int TakeIoResult();

// The pending failure in full; resets it as TakeIoResult() does.
struct IoFailure {
  int code = 0;
  int hostError = 0;
  std::string where;
};
IoFailure TakeIoFailure();

// What failed, in words: "DATA\MAIL.TMP: write of record 37 failed: No space
// left on device" (the host's own text, or that of the code).
std::string DescribeFailure(const IoFailure& failure);

// The raw host error of the last failure stored, 0 when none.
int LastHostError();

// With nothing pending, nothing happens. Otherwise the program ends with the
// run-time error report for the pending code, and says on standard error
// what failed.
void CheckIo(std::source_location where = std::source_location::current());

// Ends the program with the run-time error report for `code`:
// "Runtime error 005 at 1A2B:0042." on standard output, exit status `code`;
// one line on standard error says what failed: `detail`, or the code's
// meaning when there is none.
[[noreturn]] void RunError(int code,
                           std::source_location where = std::source_location::current());
[[noreturn]] void RunError(int code, std::string_view detail,
                           std::source_location where = std::source_location::current());

// What the program works on, for the line that goes with a run-time error
// that no file operation gave (a value out of range): the file, and the
// record in hand, read from `recordNumber` when the error strikes. An empty
// file clears it.
void SetWorkContext(std::string_view file, const std::int32_t* recordNumber = nullptr);
// "DATA\USERS.DAT: record 4: ", or "" when there is no context.
std::string WorkContext();

// Ends the program with that exit status and no message.
[[noreturn]] void EndProgram(int exitCode);

// Tests that run a driver in-process set a hook that leaves the run instead
// of the process (by throwing); nullptr puts the real end back.
using EndProgramHook = void (*)(int exitCode);
void SetEndProgramHook(EndProgramHook hook);

// A block of heap memory held to the end of the run; a block that cannot be
// had ends the program with the run-time error report for 203.
void* TakeHeapBlock(std::size_t size,
                    std::source_location where = std::source_location::current());

// The place shown in the run-time error report for a source location: four
// hexadecimal digits, a colon and four more, the same for the same place.
std::string ErrorPlace(std::source_location where);
