#include "program_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"
#include "host/diagnostics.h"
#include "host/dos_errors.h"
#include "host/host_files.h"
#include "host/terminal_mode.h"
#include "record_file.h"

namespace {

EndProgramHook endProgramHook = nullptr;
RunProgressText runProgress = nullptr;

std::string Progress() { return runProgress != nullptr ? runProgress() : "no file was touched"; }

// 32-bit FNV-1a over the file's base name, so that the place does not depend
// on the directory the program was built in.
std::uint32_t HashFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

void CheckIo(SourceLocation where) {
  const IoFailure failure = TakeIoFailure();
  if (failure.code != 0) RunError(failure.code, DescribeFailure(failure), where);
}

std::string ErrorPlace(SourceLocation where) {
  const std::uint32_t hash = HashFileName(where.file_name());
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  const unsigned offset = (where.line() * 16u + where.column()) & 0xFFFFu;
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", segment, offset);
  return place;
}

void RunError(int code, SourceLocation where) { RunError(code, host::DosCodeText(code), where); }

void RunError(int code, std::string_view detail, SourceLocation where) {
  // A failure met after a request to stop is the stop's (SIGXFSZ comes with
  // the failed write it stopped).
  StopIfAsked();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, ErrorPlace(where).c_str());
  ConsoleWriteReport(line);
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  host::WriteDiagnostic(std::string(detail) + " (runtime error " + number + ")");
  EndProgram(code);
}

void SetEndProgramHook(EndProgramHook hook) { endProgramHook = hook; }

void SetRunProgress(RunProgressText progress) { runProgress = progress; }

void EndAtBreak(int exitCode) {
  host::WriteDiagnostic("ended by Ctrl-Break: " + Progress() + ".");
  EndProgram(exitCode);
}

void EndAtStop(int signalNumber) {
  host::WriteDiagnostic(std::string("stopped by ") + host::StopSignalText(signalNumber) + ": " + Progress() +
                        ".");
  // The records still buffered belong to temporary files that go now.
  host::RemoveUnfinishedTemporaryFiles();
  // The shell's prompt, and the lines kept for a terminal, on a line of their own.
  if (!ConsoleAtLineStart()) ConsoleWriteReport("");
  ConsoleShutdown();
  host::FlushDiagnostics();
  if (endProgramHook != nullptr) endProgramHook(128 + signalNumber);
  host::EndAsSignal(signalNumber);
}

void StopIfAsked() {
  if (const int signalNumber = host::StopSignal(); signalNumber != 0) EndAtStop(signalNumber);
}

void EndProgram(int exitCode) {
  // A request to stop that came after the last safe point ends the program
  // as the signal asked, whatever the run did.
  StopIfAsked();
  FlushRecordFiles();
  // A run that failed leaves none of its unfinished work on the disk.
  if (exitCode != 0) host::RemoveUnfinishedTemporaryFiles();
  ConsoleShutdown();
  host::FlushDiagnostics();
  if (endProgramHook != nullptr) endProgramHook(exitCode);
  // The lanes' threads may still be there, waiting for work: they and their
  // queues are never destroyed, and each record file, a global or not, waits
  // for its own jobs before it goes, so that the exit's clean-up leaves no
  // job with what it works on gone.
  std::exit(exitCode);  // NOLINT(concurrency-mt-unsafe): safe beside the lanes, as above
}

void* TakeHeapBlock(std::size_t size, SourceLocation where) {
  void* block = std::malloc(size);
  if (block == nullptr) RunError(dos_code::kHeapOverflow, where);
  return block;
}
