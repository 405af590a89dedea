#include "record_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "host/background.h"
#include "host/diagnostics.h"
#include "io_result.h"

namespace {

constexpr std::size_t kMaxPathLength = 79;
// The cache is released up to a multiple of 2 MiB: the host may keep a
// file's cache in pages that large, and a page that a release ends inside
// stays cached.
constexpr std::uint64_t kReleaseAlignment = std::uint64_t{2} * 1024 * 1024;
std::uint64_t ReleaseBoundary(std::uint64_t offset) { return offset - offset % kReleaseAlignment; }

// The files that hold records written behind, for FlushRecordFiles(). Never
// destroyed: files that are globals of a program end after it.
std::vector<RecordFile*>& FilesWithPendingWrites() {
  static auto* files = new std::vector<RecordFile*>;
  return *files;
}

void Forget(RecordFile* file) { std::erase(FilesWithPendingWrites(), file); }

}  // namespace

RecordFile::~RecordFile() {
  WaitForOwnJobs();
  Forget(this);
}

void RecordFile::WaitForOwnJobs() {
  if (lastWrite_ != 0) host::WaitForBackground(host::Lane::kWrites, lastWrite_);
  // The writes are done: the hints they handed in are known.
  const std::uint64_t hints = std::max(lastReadHint_, lastWriteHint_);
  if (hints != 0) host::WaitForBackground(host::Lane::kCacheHints, hints);
  lastWrite_ = lastReadHint_ = lastWriteHint_ = writeHintBefore_ = 0;
  for (Run& run : runs_) run.job = 0;
  oldestRun_ = runsInFlight_ = 0;
}

void RecordFile::Bind(std::string_view path) {
  path_ = std::string(path.substr(0, kMaxPathLength));
  temporary_ = false;
  opened_ = false;
}

std::string RecordFile::Where(const char* operation, bool ofRecord) const {
  std::string where = path_ + ": " + operation;
  if (ofRecord && recordSize_ > 0) where += " of record " + std::to_string(position_ / recordSize_ + 1);
  return where;
}

void RecordFile::FailWrite(const host::Outcome& outcome, std::uint64_t number) {
  if (writeFailed_) {
    laterFailures_.emplace_back(number, outcome);
    return;
  }
  writeFailed_ = true;
  failedRecord_ = number;
  SetIoFailure(outcome.code, outcome.hostError, path_ + ": write of record " + std::to_string(number));
}

bool RecordFile::NextFailedWrite() {
  if (nextFailure_ >= laterFailures_.size()) {
    ForgetFailedWrites();
    return false;
  }
  const auto& [number, outcome] = laterFailures_[nextFailure_++];
  SetIoFailure(outcome.code, outcome.hostError, path_ + ": write of record " + std::to_string(number));
  return true;
}

void RecordFile::ForgetFailedWrites() {
  writeFailed_ = false;
  laterFailures_.clear();
  nextFailure_ = 0;
}

void RecordFile::StoreIfFailed(const host::Outcome& outcome, const char* operation, bool ofRecord) {
  if (!outcome.ok()) SetIoFailure(outcome.code, outcome.hostError, Where(operation, ofRecord));
}

bool RecordFile::CheckOpen(const char* operation) {
  if (handle_.isOpen()) return true;
  SetIoFailure(dos_code::kFileNotOpen, 0, Where(operation, false));
  return false;
}

void RecordFile::ResetBuffer() {
  use_ = BufferUse::kNone;
  bufferStart_ = 0;
  bufferLength_ = 0;
  writeFrom_ = 0;
  Forget(this);
}

host::Outcome RecordFile::WriteBuffer() {
  WaitForOwnJobs();
  host::Outcome outcome;
  if (use_ == BufferUse::kWriting && bufferLength_ > 0) {
    const std::uint64_t end = bufferStart_ + bufferLength_;
    outcome =
        host::WriteAt(handle_, writeFrom_, buffer_.data() + (writeFrom_ - bufferStart_), end - writeFrom_);
    if (outcome.ok()) NoteWritten(writeFrom_, end - writeFrom_);
  }
  if (use_ != BufferUse::kNone) ResetBuffer();
  return outcome;
}

void RecordFile::ForgetStreams() {
  writtenFrom_ = writeOutFrom_ = writtenTo_ = 0;
  readFrom_ = readTo_ = 0;
}

void RecordFile::NoteWritten(std::uint64_t offset, std::size_t size) {
  if (offset != writtenTo_) writtenFrom_ = writeOutFrom_ = offset;  // a seek began a new stream
  writtenTo_ = offset + size;
  if (writtenTo_ - writeOutFrom_ < kCacheStep) return;
  host::StartWriteOut(handle_, writeOutFrom_, writtenTo_ - writeOutFrom_);
  writeOutFrom_ = writtenTo_;
  if (writeOutFrom_ - writtenFrom_ < kReleaseLag + kCacheStep) return;
  const std::uint64_t from = writtenFrom_;
  const std::uint64_t to = ReleaseBoundary(writeOutFrom_ - kReleaseLag);
  // The release waits for the disk, in its own lane; at most two are
  // outstanding, so that the cache stays small when the disk is slow.
  if (writeHintBefore_ != 0) host::WaitForBackground(host::Lane::kCacheHints, writeHintBefore_);
  writeHintBefore_ = lastWriteHint_;
  lastWriteHint_ = host::StartInBackground(
      host::Lane::kCacheHints, [this, from, to] { host::ReleaseWritten(handle_, from, to - from); });
  writtenFrom_ = to;
}

void RecordFile::NoteRead(std::uint64_t offset, std::size_t size) {
  // A buffer refilled from the record that the last one held in part goes on
  // with the stream; a seek elsewhere begins a new one.
  if (offset < readFrom_ || offset > readTo_) readFrom_ = offset;
  readTo_ = offset + size;
  // The bytes before `offset` were read into the buffer, and taken from it.
  if (offset - readFrom_ < kCacheStep) return;
  const std::uint64_t from = readFrom_;
  const std::uint64_t to = ReleaseBoundary(offset);
  lastReadHint_ = host::StartInBackground(host::Lane::kCacheHints,
                                          [this, from, to] { host::ReleaseRead(handle_, from, to - from); });
  readFrom_ = to;
}

bool RecordFile::WriteEachRecord(const std::uint8_t* bytes, std::uint64_t start, std::uint64_t from,
                                 std::uint64_t to) {
  bool written = true;
  // From the record that `from` falls inside to the one that `to` ends or
  // falls inside.
  for (std::uint64_t offset = start + (from - start) / recordSize_ * recordSize_; offset < to;
       offset += recordSize_) {
    if (offset + recordSize_ <= eachWrittenTo_) continue;
    const host::Outcome one = host::WriteAt(handle_, offset, bytes + (offset - start), recordSize_);
    eachWrittenTo_ = offset + recordSize_;
    if (!one.ok()) {
      FailWrite(one, offset / recordSize_ + 1);
      written = false;
    }
  }
  return written;
}

bool RecordFile::SettleOldestRun() {
  Run& run = runs_[oldestRun_];
  host::WaitForBackground(host::Lane::kWrites, run.job);
  run.job = 0;
  oldestRun_ = (oldestRun_ + 1) % runs_.size();
  --runsInFlight_;
  if (run.outcome.ok()) return true;
  // Each record of the run again on its own: those that fail now are the
  // records that could not be written, each a failure of its own.
  writeThrough_ = true;
  return WriteEachRecord(run.bytes.data(), run.start, run.from, run.to);
}

bool RecordFile::Settle() {
  bool written = true;
  while (runsInFlight_ > 0) written = SettleOldestRun() && written;
  return written;
}

void RecordFile::HandOff() {
  if (runsInFlight_ == runs_.size() && !SettleOldestRun()) {
    FlushOrFail();  // the runs after it and the buffer's records go through one by one now
    return;
  }
  Run& run = runs_[(oldestRun_ + runsInFlight_) % runs_.size()];
  ++runsInFlight_;
  std::swap(buffer_, run.bytes);
  const std::uint64_t end = bufferStart_ + bufferLength_;
  run.start = bufferStart_;
  run.from = writeFrom_;
  // The buffer holds a whole run, at least a page from where its write
  // begins: its last page boundary lies past that.
  run.to = end - end % kWritePageSize;
  // The record that the boundary falls inside or begins, and those after
  // it, begin the next buffer, which writes from the boundary on.
  const std::uint64_t carried = run.start + (run.to - run.start) / recordSize_ * recordSize_;
  buffer_.resize(run.bytes.size());
  bufferStart_ = carried;
  bufferLength_ = static_cast<std::size_t>(end - carried);
  writeFrom_ = run.to;
  std::memcpy(buffer_.data(), run.bytes.data() + (carried - run.start), bufferLength_);
  run.job = lastWrite_ = host::StartInBackground(host::Lane::kWrites, [this, &run] {
    const std::size_t length = static_cast<std::size_t>(run.to - run.from);
    run.outcome = host::WriteAt(handle_, run.from, run.bytes.data() + (run.from - run.start), length);
    if (run.outcome.ok()) NoteWritten(run.from, length);
  });
}

bool RecordFile::FlushOrFail() {
  bool written = Settle();
  if (use_ != BufferUse::kWriting || bufferLength_ == 0) {
    if (use_ != BufferUse::kNone) ResetBuffer();
    return written;
  }
  const std::uint64_t end = bufferStart_ + bufferLength_;
  if (!writeThrough_) {
    const std::size_t length = static_cast<std::size_t>(end - writeFrom_);
    const host::Outcome whole =
        host::WriteAt(handle_, writeFrom_, buffer_.data() + (writeFrom_ - bufferStart_), length);
    if (whole.ok()) {
      NoteWritten(writeFrom_, length);
      ResetBuffer();
      return written;
    }
    writeThrough_ = true;
  }
  if (!WriteEachRecord(buffer_.data(), bufferStart_, writeFrom_, end)) written = false;
  ResetBuffer();
  return written;
}

void RecordFile::OpenWith(host::OpenMode mode, std::uint32_t recordSize) {
  if (handle_.isOpen()) Close();
  recordSize_ = recordSize;
  position_ = 0;
  writeThrough_ = false;
  eachWrittenTo_ = 0;
  ForgetFailedWrites();
  ForgetStreams();
  ResetBuffer();
  // A temporary file is opened again only as the very file this binding made.
  const host::FileIdentity made = handle_.identity;
  const bool reopening = mode == host::OpenMode::kReadWriteNoLink && opened_;
  const host::Outcome outcome = host::OpenFile(path_, mode, handle_, reopening ? &made : nullptr);
  StoreIfFailed(outcome, "open");
  if (outcome.ok()) opened_ = true;
}

void RecordFile::Open(std::uint32_t recordSize) {
  OpenWith(temporary_ ? host::OpenMode::kReadWriteNoLink : host::OpenMode::kReadWrite, recordSize);
}

void RecordFile::OpenReadOnly() { OpenWith(host::OpenMode::kReadOnly, 1); }

void RecordFile::Create(std::uint32_t recordSize) {
  if (handle_.isOpen()) Close();
  recordSize_ = recordSize;
  position_ = 0;
  temporary_ = true;
  writeThrough_ = false;
  eachWrittenTo_ = 0;
  ForgetFailedWrites();
  ForgetStreams();
  ResetBuffer();
  const host::Outcome outcome = host::CreateFile(path_, handle_);
  StoreIfFailed(outcome, "create");
  if (outcome.ok()) opened_ = true;
}

std::int32_t RecordFile::Count() {
  if (!CheckOpen("size")) return 0;
  std::uint64_t size = 0;
  const host::Outcome outcome = host::FileSize(handle_, size);
  StoreIfFailed(outcome, "size");
  if (!outcome.ok() || recordSize_ == 0) return 0;
  if (use_ == BufferUse::kWriting) size = std::max(size, bufferStart_ + bufferLength_);
  const std::uint64_t records = size / recordSize_;
  if (const std::uint64_t rest = size % recordSize_; rest > 0) {
    host::WriteDiagnostic(path_ + ": warning: the last " + std::to_string(rest) +
                          " bytes make no whole record of " + std::to_string(recordSize_) +
                          " bytes; a conversion leaves them out");
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(records > kMax ? kMax : records);
}

void RecordFile::Seek(std::uint32_t n) {
  ForgetFailedWrites();
  if (!CheckOpen("seek")) return;
  if (!FlushOrFail()) return;
  const std::uint64_t position = static_cast<std::uint64_t>(n) * recordSize_;
  const host::Outcome outcome = host::SeekTo(handle_, position);
  StoreIfFailed(outcome, ("seek to record " + std::to_string(n + 1)).c_str());
  if (outcome.ok()) position_ = position;
}

void RecordFile::CheckRecordSize(std::size_t size) const {
  if (size == recordSize_) return;
  std::fprintf(stderr, "RecordFile %s: a record of %zu bytes for a file of %u-byte records\n", path_.c_str(),
               size, static_cast<unsigned>(recordSize_));
  std::abort();
}

void RecordFile::ReadBytes(std::span<std::uint8_t> record) {
  ForgetFailedWrites();
  if (!CheckOpen("read")) return;
  CheckRecordSize(record.size());
  if (use_ == BufferUse::kWriting) {
    if (!FlushOrFail()) return;
  }
  const bool inBuffer = use_ == BufferUse::kReading && position_ >= bufferStart_ &&
                        position_ + recordSize_ <= bufferStart_ + bufferLength_;
  if (!inBuffer) {
    ResetBuffer();
    buffer_.resize(std::max<std::size_t>(kRecordBufferSize, recordSize_));
    std::size_t got = 0;
    const host::Outcome outcome = host::ReadAt(handle_, position_, buffer_.data(), buffer_.size(), got);
    StoreIfFailed(outcome, "read", true);
    if (!outcome.ok()) return;
    NoteRead(position_, got);
    use_ = BufferUse::kReading;
    bufferStart_ = position_;
    bufferLength_ = got;
  }
  const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
  const std::size_t available = bufferLength_ - std::min(bufferLength_, offset);
  if (available < recordSize_) {
    // A short read: what there is goes into the record, and it fails.
    std::memcpy(record.data(), buffer_.data() + offset, available);
    SetIoFailure(dos_code::kDiskRead, 0, Where("read", true));
    return;
  }
  std::memcpy(record.data(), buffer_.data() + offset, recordSize_);
  position_ += recordSize_;
}

void RecordFile::WriteBytes(std::span<const std::uint8_t> record) {
  ForgetFailedWrites();
  if (!CheckOpen("write")) return;
  CheckRecordSize(record.size());
  if (use_ == BufferUse::kReading) ResetBuffer();
  // Whatever the write-out of the records before met, the record in hand is
  // written too.
  const bool follows = use_ == BufferUse::kWriting && position_ == bufferStart_ + bufferLength_;
  if (use_ == BufferUse::kWriting && !follows) {
    FlushOrFail();
  } else if (use_ == BufferUse::kWriting && bufferStart_ + bufferLength_ - writeFrom_ >= kWriteRunSize) {
    HandOff();
  }
  if (writeThrough_) {
    // A record that cannot be written keeps its place: the next one is
    // the next record of the file, and its failure names its own number.
    const host::Outcome outcome = host::WriteAt(handle_, position_, record.data(), recordSize_);
    if (!outcome.ok()) FailWrite(outcome, position_ / recordSize_ + 1);
    position_ += recordSize_;
    return;
  }
  if (use_ != BufferUse::kWriting) {
    // A run, with room for the record it begins inside and the one it ends
    // inside.
    buffer_.resize(kWriteRunSize + 2 * std::size_t{recordSize_});
    use_ = BufferUse::kWriting;
    bufferStart_ = position_;
    writeFrom_ = position_;
    bufferLength_ = 0;
    FilesWithPendingWrites().push_back(this);
  }
  std::memcpy(buffer_.data() + bufferLength_, record.data(), recordSize_);
  bufferLength_ += recordSize_;
  // Set before the first run goes to the background thread, which then
  // finds it set: never written by both threads at once.
  if (!handle_.written) handle_.written = true;
  position_ += recordSize_;
}

void RecordFile::Flush() {
  ForgetFailedWrites();
  // Nothing is buffered in a file that is not open: no failure either.
  if (handle_.isOpen() && use_ == BufferUse::kWriting) FlushOrFail();
}

void RecordFile::Close() {
  ForgetFailedWrites();
  if (!CheckOpen("close")) return;
  // A failed write-out is the failure of its records' writes, not the close's.
  const bool flushed = FlushOrFail();
  WaitForOwnJobs();
  const host::Outcome closed = host::CloseFile(handle_);
  if (flushed) StoreIfFailed(closed, "close");
}

bool RecordFile::IsAsLooked(const host::FileIdentity& identity, std::uint64_t size) {
  std::uint64_t now = 0;
  return handle_.isOpen() && handle_.identity == identity && host::FileSize(handle_, now).ok() && now == size;
}

void RecordFile::Abandon() {
  WaitForOwnJobs();
  ForgetFailedWrites();
  if (use_ != BufferUse::kNone) ResetBuffer();
  writeThrough_ = false;
  eachWrittenTo_ = 0;
  if (!handle_.isOpen()) return;
  handle_.written = false;  // nothing of it is kept: no sync
  handle_.syncOwed = false;
  handle_.writeOutError = 0;
  host::CloseFile(handle_);
}

void RecordFile::Erase() {
  StoreIfFailed(host::EraseFile(path_, opened_ ? &handle_.identity : nullptr), "erase");
}

void RecordFile::Rename(std::string_view newPath) {
  const host::Outcome outcome = host::RenameFile(path_, newPath, opened_ ? &handle_.identity : nullptr);
  StoreIfFailed(outcome, ("rename to " + std::string(newPath)).c_str());
  if (outcome.ok()) Bind(newPath);
}

void RecordFile::RemoveUnfinished() {
  if (temporary_ && opened_) host::RemoveUnfinishedTemporaryFile(handle_.identity);
}

void FlushRecordFiles() {
  const std::vector<RecordFile*> files = FilesWithPendingWrites();
  for (RecordFile* file : files) file->WriteBuffer();
}
