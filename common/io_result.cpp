#include "io_result.h"

#include <string_view>

#include "host/dos_errors.h"
#include "host/system.h"

namespace {

int pendingCode = 0;
int lastHostError = 0;
std::string pendingWhere;
std::string workFile;
const std::int32_t* workRecord = nullptr;

}  // namespace

void SetIoFailure(int code, int hostError, std::string_view where) {
  if (code == 0) return;
  pendingCode = code;
  lastHostError = hostError;
  pendingWhere = std::string(where);
}

int TakeIoResult() { return TakeIoFailure().code; }

IoFailure TakeIoFailure() {
  IoFailure failure{pendingCode, pendingCode == 0 ? 0 : lastHostError, std::move(pendingWhere)};
  pendingCode = 0;
  pendingWhere.clear();
  return failure;
}

std::string DescribeFailure(const IoFailure& failure) {
  const std::string cause =
      failure.hostError != 0 ? host::HostErrorText(failure.hostError) : host::DosCodeText(failure.code);
  return (failure.where.empty() ? std::string("a file operation") : failure.where) + " failed: " + cause;
}

int LastHostError() { return lastHostError; }

void SetWorkContext(std::string_view file, const std::int32_t* recordNumber) {
  workFile = std::string(file);
  workRecord = file.empty() ? nullptr : recordNumber;
}

std::string WorkContext() {
  if (workFile.empty()) return "";
  std::string context = workFile + ": ";
  if (workRecord != nullptr) context += "record " + std::to_string(*workRecord) + ": ";
  return context;
}
