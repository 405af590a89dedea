#include "io_result.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console.h"
#include "record_file.h"

namespace {

EndProgramHook endProgramHook = nullptr;
int pendingCode = 0;
int lastHostError = 0;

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

void SetIoFailure(int code, int hostError) {
  if (code == 0) return;
  pendingCode = code;
  lastHostError = hostError;
}

int TakeIoResult() {
  const int code = pendingCode;
  pendingCode = 0;
  return code;
}

int LastHostError() { return lastHostError; }

void CheckIo(SourceLocation where) {
  if (pendingCode != 0) RunError(pendingCode, where);
}

std::string ErrorPlace(SourceLocation where) {
  const std::uint32_t hash = HashFileName(where.file_name());
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  const unsigned offset = (where.line() * 16u + where.column()) & 0xFFFFu;
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", segment, offset);
  return place;
}

void RunError(int code, SourceLocation where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code,
                ErrorPlace(where).c_str());
  ConsoleWriteReport(line);
  EndProgram(code);
}

void SetEndProgramHook(EndProgramHook hook) { endProgramHook = hook; }

void EndProgram(int exitCode) {
  FlushRecordFiles();
  ConsoleShutdown();
  if (endProgramHook != nullptr) endProgramHook(exitCode);
  std::exit(exitCode);
}

void* TakeHeapBlock(std::size_t size, SourceLocation where) {
  void* block = std::malloc(size);
  if (block == nullptr) RunError(io_code::kHeapOverflow, where);
  return block;
}
