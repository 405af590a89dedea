// The ways a program ends: with its exit status, or with the run-time error
// report of a code (a failed file or console operation checked by CheckIo,
// a value out of range, no memory). Above the console and the record files:
// an end writes the records still buffered and restores the terminal.
#pragma once

#include <cstddef>
#include "source_location.h"
#include <string>
#include <string_view>

#include "io_result.h"

// The exit status of a run whose question was never answered: its input
// ended first (a script without --yes). Nothing was touched.
inline constexpr int kNoAnswerStatus = 66;

// With nothing pending, nothing happens. Otherwise the program ends with the
// run-time error report for the pending code, and says on standard error
// what failed.
void CheckIo(SourceLocation where = SourceLocation::current());

// Ends the program with the run-time error report for `code`:
// "Runtime error 005 at 1A2B:0042." on standard output, exit status `code`;
// one line on standard error says what failed: `detail`, or the code's
// meaning when there is none.
[[noreturn]] void RunError(int code, SourceLocation where = SourceLocation::current());
[[noreturn]] void RunError(int code, std::string_view detail,
                           SourceLocation where = SourceLocation::current());

// Ends the program with that exit status and no message.
[[noreturn]] void EndProgram(int exitCode);

// What the run has done to the files it converts, for the line that an end
// from outside the run writes: "DATA\USERS.DAT was converted; ...". The
// driver hands it in; without it the line says that no file was touched.
using RunProgressText = std::string (*)();
void SetRunProgress(RunProgressText progress);

// The end after Ctrl-Break, once "^C" shows: one line on standard error says
// which files this run converted and which it did not touch, then the
// program ends with `exitCode` (255).
[[noreturn]] void EndAtBreak(int exitCode);

// The end at a request from outside to stop (SIGTERM, SIGHUP, SIGXFSZ, an
// early SIGINT), taken at the run's next safe point: the run's own
// unfinished temporary files go (never one that holds the only copy), the
// terminal is given back, one line on standard error says what stopped the
// run and what it changed, and the process ends as the signal would have
// ended it (status 128 plus the signal's number).
[[noreturn]] void EndAtStop(int signalNumber);

// A safe point: where a request to stop has come, the run ends here.
void StopIfAsked();

// Tests that run a driver in-process set a hook that leaves the run instead
// of the process (by throwing); nullptr puts the real end back.
using EndProgramHook = void (*)(int exitCode);
void SetEndProgramHook(EndProgramHook hook);

// A block of heap memory held to the end of the run; a block that cannot be
// had ends the program with the run-time error report for 203.
void* TakeHeapBlock(std::size_t size, SourceLocation where = SourceLocation::current());

// The place shown in the run-time error report for a source location: four
// hexadecimal digits, a colon and four more, the same for the same place.
std::string ErrorPlace(SourceLocation where);
