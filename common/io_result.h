// The pending I/O result of the file and console services.
//
// A failing operation stores its code (a DOS error code, or 100, 101, 103)
// as the pending result, replacing an earlier one; a success leaves it alone.
// The caller takes it with TakeIoResult() or checks it with CheckIo().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos_codes.h"

// The codes of the pending result: DOS error codes and the run-time error
// codes, stated once in the host layer.
namespace dos_code = host::dos_code;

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
  // For a rename that failed only at the sync of its directory, the file
  // standing under its new name: the name ("DATA\MAIL.DAT"); else empty.
  std::string inPlace{};
};
IoFailure TakeIoFailure();

// What failed, in words: "DATA\MAIL.TMP: write of record 37 failed: No space
// left on device" (the host's own text, or that of the code). A rename
// whose file stands under its new name is said as such: "DATA\MAIL.DAT is
// converted and in place under its name, but its directory could not be
// synced (Input/output error): ...".
std::string DescribeFailure(const IoFailure& failure);

// The cause of a failure as a line gives it: the host's own text of
// `hostError`, or where there is none that of the DOS code.
std::string FailureCause(int code, int hostError);

// What a line says after a file that took its name but whose rename is
// not sure to last: ": a power loss now could lose the rename; ...".
inline constexpr const char* kRenameNotSureToLast =
    ": a power loss now could lose the rename; running the program again leaves the file as it is";

// The raw host error of the last failure stored, 0 when none.
int LastHostError();

// What the program works on, for the line that goes with a run-time error
// that no file operation gave (a value out of range): the file, and the
// record in hand, read from `recordNumber` when the error strikes. An empty
// file clears it.
void SetWorkContext(std::string_view file, const std::int32_t* recordNumber = nullptr);
// "DATA\USERS.DAT: record 4: ", or "" when there is no context.
std::string WorkContext();
