#include "record_file.h"

#include <limits>

#include "io_result.h"

namespace {
constexpr std::size_t kMaxPathLength = 79;
}  // namespace

void RecordFile::Bind(std::string_view path) {
  path_ = std::string(path.substr(0, kMaxPathLength));
  temporary_ = false;
}

void RecordFile::Take(const host::Outcome& outcome) {
  if (!outcome.ok()) SetIoFailure(outcome.code, outcome.hostError);
}

bool RecordFile::CheckOpen() {
  if (handle_.isOpen()) return true;
  SetIoFailure(io_code::kFileNotOpen);
  return false;
}

void RecordFile::Open(std::uint32_t recordSize) {
  if (handle_.isOpen()) host::CloseFile(handle_);
  recordSize_ = recordSize;
  position_ = 0;
  Take(host::OpenFile(path_, temporary_ ? host::OpenMode::kReadWriteNoLink : host::OpenMode::kReadWrite,
                      handle_));
}

void RecordFile::OpenReadOnly() {
  if (handle_.isOpen()) host::CloseFile(handle_);
  recordSize_ = 1;
  position_ = 0;
  Take(host::OpenFile(path_, host::OpenMode::kReadOnly, handle_));
}

void RecordFile::Create(std::uint32_t recordSize) {
  if (handle_.isOpen()) host::CloseFile(handle_);
  recordSize_ = recordSize;
  position_ = 0;
  temporary_ = true;
  Take(host::CreateFile(path_, handle_));
}

std::int32_t RecordFile::Count() {
  if (!CheckOpen()) return 0;
  std::uint64_t size = 0;
  const host::Outcome outcome = host::FileSize(handle_, size);
  Take(outcome);
  if (!outcome.ok() || recordSize_ == 0) return 0;
  const std::uint64_t records = size / recordSize_;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(records > kMax ? kMax : records);
}

void RecordFile::Seek(std::uint32_t n) {
  if (!CheckOpen()) return;
  const std::uint64_t position = static_cast<std::uint64_t>(n) * recordSize_;
  const host::Outcome outcome = host::SeekTo(handle_, position);
  Take(outcome);
  if (outcome.ok()) position_ = position;
}

void RecordFile::Read(void* record) {
  if (!CheckOpen()) return;
  const host::Outcome outcome = host::ReadAt(handle_, position_, record, recordSize_);
  Take(outcome);
  if (outcome.ok()) position_ += recordSize_;
}

void RecordFile::Write(const void* record) {
  if (!CheckOpen()) return;
  const host::Outcome outcome = host::WriteAt(handle_, position_, record, recordSize_);
  Take(outcome);
  if (outcome.ok()) position_ += recordSize_;
}

void RecordFile::Close() {
  if (!CheckOpen()) return;
  Take(host::CloseFile(handle_));
}

void RecordFile::Erase() { Take(host::EraseFile(path_)); }

void RecordFile::Rename(std::string_view newPath) {
  const host::Outcome outcome = host::RenameFile(path_, newPath);
  Take(outcome);
  if (outcome.ok()) Bind(newPath);
}
