/*
 * Keeps the latest I/O failure in static variables until a caller takes it, and puts failures into
 * words for standard error. SetIoFailure replaces what is pending, TakeIoFailure hands it over and
 * clears it, and DescribeFailure works on the copy handed over. The work context is separate
 * state, which taking a failure leaves alone.
 */
#include "io_result.h"

#include <optional>
#include <string_view>

#include "host/dos_errors.h"
#include "host/host_files.h"
#include "host/system.h"

namespace {

int pendingCode = 0;
int lastHostError = 0;
std::string pendingWhere;
std::string pendingInPlace;
std::string workFile;
// Not owned: the number must outlive the context, since WorkContext() reads it only when called.
const std::int32_t* workRecord = nullptr;

}  // namespace

void SetIoFailure(int code, int hostError, std::string_view where) {
  if (code == 0) return;
  pendingCode = code;
  lastHostError = hostError;
  pendingWhere = std::string(where);
  // The rename just made, where its file stands under its new name: the
  // failure stored right after it is its own.
  const std::optional<host::UnsyncedRename> unsynced = host::TakeUnsyncedRename();
  // Both codes must match; otherwise `inPlace` stays empty and DescribeFailure words this as an
  // ordinary failure.
  const bool itsOwn = unsynced && unsynced->sync.code == code && unsynced->sync.hostError == hostError;
  pendingInPlace = itsOwn ? unsynced->newDosPath : std::string();
}

int TakeIoResult() { return TakeIoFailure().code; }

IoFailure TakeIoFailure() {
  // lastHostError outlives the taking, for LastHostError(), so with no code pending 0 stands in
  // for the old error.
  IoFailure failure{pendingCode, pendingCode == 0 ? 0 : lastHostError, std::move(pendingWhere),
                    std::move(pendingInPlace)};
  pendingCode = 0;
  // A moved-from string has unspecified contents, so both are emptied explicitly.
  pendingWhere.clear();
  pendingInPlace.clear();
  return failure;
}

std::string FailureCause(int code, int hostError) {
  return hostError != 0 ? host::HostErrorText(hostError) : std::string(host::DosCodeText(code));
}

std::string DescribeFailure(const IoFailure& failure) {
  const std::string cause = FailureCause(failure.code, failure.hostError);
  if (!failure.inPlace.empty()) {
    // The records are there; only their new name is not sure to last.
    return failure.inPlace +
           " is converted and in place under its name, but its directory could not be synced (" + cause +
           ")" + kRenameNotSureToLast;
  }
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
