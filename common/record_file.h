// A file of fixed-size records bound to one DOS path: a plain sequence of
// records from the first byte on, with no header and nothing between them.
//
// No operation shows anything or ends the program: a failure stores its code
// as the pending I/O result (io_result.h), and a success leaves it alone.
//
// Records are read ahead in one buffer per file, and written behind in runs
// of whole pages: while one buffer fills, up to kRunsInFlight runs filled
// before are written out by a thread in the background (host/background.h),
// so that a conversion costs about what writing its new bytes costs. Each
// run's write ends on a multiple of kWritePageSize of the file's offsets,
// and the next begins there (only the first write after a Seek begins
// elsewhere, and only the write of the last bytes, by Flush, Seek, Close, a
// Read or FlushRecordFiles, ends elsewhere): the record that the end falls
// inside is written in part by each, and its bytes, whole, are kept with
// both. A failure of the buffered I/O is the failure of the operation that
// meets it (the Read; the Write that fills a buffer while every run is in
// flight, which meets how the oldest one's write-out went; Flush, Seek or
// Close, which wait for every run and meet each one's): none is swallowed.
// Count waits for no run: it counts the records written behind as written,
// and a failed write-out among them is met by the next of those operations.
// When
// the write-out of a run fails, each record that its write touched is
// written again, whole, on its own (a record shared with the run before or
// after it at most once), and each whose write fails again is a failure of
// its own, naming its record (NextFailedWrite() hands on the later ones);
// after that every later record is written straight through, so that every
// record whose write fails fails, in order, as an unbuffered write would.
// Records written but not yet on disk when the program ends are written out
// by FlushRecordFiles() on the way out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "byte_buffer.h"
#include "host/host_files.h"

// The buffer of a file's records read ahead, and what the look at every
// record of a file before the first change (file_survey.cpp) reads at a
// time: 256 KiB.
inline constexpr std::size_t kRecordBufferSize = std::size_t{256} * 1024;

// The records written behind go out in runs of kWriteRunSize bytes (a run
// of records larger than a page may reach up to a record further), each
// ending on a multiple of kWritePageSize of the file's offsets, where the
// next begins (the first after a Seek may begin elsewhere): the host's
// pages, which a write that begins or ends inside one costs more to
// take in. Up to kRunsInFlight of them are in flight while the next one
// fills; each run's buffer (a run and two records) stays with its file, so
// that the runs and their depth are what the program's memory grows by.
inline constexpr std::size_t kWritePageSize = 4096;
inline constexpr std::size_t kWriteRunSize = std::size_t{512} * 1024;
inline constexpr std::size_t kRunsInFlight = 2;
static_assert(kWriteRunSize % kWritePageSize == 0, "a run is whole pages");

// Records read or written in sequence pass through the host's cache in
// steps of kCacheStep: the write-out of each step of written bytes starts
// as soon as it is whole (long steps make long writes for the disk, and few
// hints), and the cache is released behind the stream, where the disk is
// done with it: written bytes kReleaseLag behind the newest write-out,
// read bytes once taken.
inline constexpr std::uint64_t kCacheStep = std::uint64_t{2} * 1024 * 1024;
inline constexpr std::uint64_t kReleaseLag = std::uint64_t{32} * 1024 * 1024;

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Keeps the first 79 characters of the path; touches no file.
  void Bind(std::string_view path);

  // Opens the existing file for reading and writing at record 0. Missing
  // file: code 2; read-only file: code 5. A file that this binding created
  // (a temporary file) is never opened through a symbolic link (code 5), so
  // that a link planted at its path cannot send records elsewhere.
  void Open(std::uint32_t recordSize);

  // Opens an existing file for reading only.
  void OpenReadOnly();

  // Creates or empties the file; open for reading and writing at record 0.
  // A symbolic link at the path is refused (code 5).
  void Create(std::uint32_t recordSize);

  // The number of whole records, those written behind and not yet on disk
  // included; the position stays. It waits for no write-out and meets none
  // of their failures. 0 when it fails. Bytes behind the last whole record
  // are left out, with a warning about them on standard error
  // (host/diagnostics.h).
  std::int32_t Count();

  // Moves to byte n × record size; a place past the end is accepted.
  void Seek(std::uint32_t n);

  // One record, then on to the next. Short read: code 100; short write: 101.
  // The record's type is the file's record: its size must be the record size
  // the file was opened with (anything else is a fault of the program, which
  // ends it at once).
  template <typename Record>
  void Read(Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    ReadBytes(std::span(reinterpret_cast<std::uint8_t*>(&record), sizeof(Record)));
  }
  template <typename Record>
  void Write(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(&record), sizeof(Record)));
  }
  // The same for a record held as bytes, which must be one record long.
  void ReadBytes(std::span<std::uint8_t> record);
  void WriteBytes(std::span<const std::uint8_t> record);

  // Writes the records still buffered to the host, so that a failure to
  // write them is met here, as a failed write, rather than by Close. A file
  // that is not open has nothing buffered: nothing happens.
  void Flush();

  // After a Write or Flush whose write-out failed for more than one record:
  // the failure of the next of those records (the first is the operation's
  // own) becomes the pending result. False, and nothing pending, when none
  // is left. The next operation on the file drops those not taken.
  bool NextFailedWrite();

  void Close();

  // Whether the open file is still the file a look found, as large as it
  // was then: nothing has replaced it, grown it or cut it since.
  bool IsAsLooked(const host::FileIdentity& identity, std::uint64_t size);

  // Gives up a file being written: the records still buffered and those in
  // flight are dropped, and the file is closed without a sync; no failure
  // is stored. For a temporary file whose conversion ended, which
  // RemoveUnfinished() then removes.
  void Abandon();

  // The record number (from 1) of the first failed write of the last
  // operation that failed a write; 0 before any.
  std::uint64_t FailedRecord() const { return failedRecord_; }

  // Act on the bound, closed file. After a rename the file is bound to the
  // new path. A file opened since it was bound is erased only if the path
  // still leads to the file that was opened (else code 5, nothing erased).
  void Erase();
  void Rename(std::string_view newPath);

  // A temporary file that this binding made and that cannot take its old
  // file's place (a step of its conversion failed) is removed at once, so
  // that it holds no room while the run goes on; one line on standard error.
  // Nothing happens to a file that took its place or holds the only copy
  // of its records, nor to one this binding did not make.
  void RemoveUnfinished();

  const std::string& Path() const { return path_; }
  bool IsOpen() const { return handle_.isOpen(); }

  // Writes out the records still in the write buffers of all files; the
  // program's end calls it.
  friend void FlushRecordFiles();

 private:
  enum class BufferUse { kNone, kReading, kWriting };

  bool CheckOpen(const char* operation);
  // Waits for every job of this file in the background (host/background.h):
  // before its handle changes, and before its buffers or streams are
  // touched again.
  void WaitForOwnJobs();
  // Ends the program when a record is not of the file's record size.
  void CheckRecordSize(std::size_t size) const;
  // Stores a failed outcome as the pending result, with what failed:
  // "<path>: <operation>", and the record at the position when `ofRecord`.
  void StoreIfFailed(const host::Outcome& outcome, const char* operation, bool ofRecord = false);
  std::string Where(const char* operation, bool ofRecord) const;
  // A failed write of record `number` (from 1): the pending result when it
  // is the operation's first failure, else kept for NextFailedWrite().
  void FailWrite(const host::Outcome& outcome, std::uint64_t number);
  // An operation starts: the failed writes of the one before are dropped.
  void ForgetFailedWrites();
  void ResetBuffer();
  // Writes the buffered records to the file; the buffer is empty afterwards.
  host::Outcome WriteBuffer();
  // Of the whole records in `bytes`, those from file offset `start` on, the
  // ones that the write of [from, to) touches are written each on its own,
  // whole, each failure stored (FailWrite), those written on their own
  // before (up to eachWrittenTo_) left out; false when one could not be
  // written.
  bool WriteEachRecord(const std::uint8_t* bytes, std::uint64_t start, std::uint64_t from, std::uint64_t to);
  // Waits for the oldest run of records in the background; where its write
  // failed, writes each of its records again on its own (WriteEachRecord),
  // and every later record goes straight through. False when a record could
  // not be written.
  bool SettleOldestRun();
  // The same for every run in flight, oldest first.
  bool Settle();
  // A full buffer goes to the background thread to be written out up to its
  // last page boundary, and the records from there on begin another buffer,
  // which the records that follow fill meanwhile; with every run in flight,
  // once the oldest has been settled (a failed one makes the rest and this
  // buffer go out record by record instead).
  void HandOff();
  // Writes the buffered records out, the run in the background first; where
  // that fails, each record again on its own, each failure stored. False
  // when a record could not be written, and every later record goes
  // straight through.
  bool FlushOrFail();
  void OpenWith(host::OpenMode mode, std::uint32_t recordSize);
  // Follow the streams of bytes written to the host and read from it, and
  // give the host the cache hints for them.
  void NoteWritten(std::uint64_t offset, std::size_t size);
  void NoteRead(std::uint64_t offset, std::size_t size);
  void ForgetStreams();

  std::string path_;
  host::FileHandle handle_;
  bool temporary_ = false;     // Create was called since the last Bind
  bool opened_ = false;        // opened or created since the last Bind: handle_ knows the file
  bool writeThrough_ = false;  // a write to the host failed since the file was opened
  // Since then, the records written each on its own (WriteEachRecord) end
  // here: a record that two runs share is written again only once.
  std::uint64_t eachWrittenTo_ = 0;
  // The failed writes of the operation in hand: whether one is pending, and
  // those after it, first in line first.
  bool writeFailed_ = false;
  std::uint64_t failedRecord_ = 0;
  std::vector<std::pair<std::uint64_t, host::Outcome>> laterFailures_;  // record number, outcome
  std::size_t nextFailure_ = 0;
  std::uint32_t recordSize_ = 0;
  std::uint64_t position_ = 0;  // in bytes

  ByteBuffer buffer_;
  // The runs of written records that the background thread writes out while
  // buffer_ fills, oldest first: each a buffer filled before, holding whole
  // records from file offset `start` on, the bytes of them it writes,
  // [from, to), its job, and how its write went (read once it is settled).
  // More than one in flight keep the program and the thread from waiting on
  // each other for each run.
  struct Run {
    ByteBuffer bytes;
    std::uint64_t start = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t job = 0;
    host::Outcome outcome;
  };
  std::array<Run, kRunsInFlight> runs_;
  std::size_t oldestRun_ = 0;
  std::size_t runsInFlight_ = 0;
  // The last jobs of this file in the background, 0 for none: its last
  // write, the last hint after a read (handed in by the program's thread),
  // the last hint after a write and the one before it (handed in where the
  // write-out was noted, the writes' thread or, after a settle, the
  // program's).
  std::uint64_t lastWrite_ = 0;
  std::uint64_t lastReadHint_ = 0;
  std::uint64_t lastWriteHint_ = 0;
  std::uint64_t writeHintBefore_ = 0;
  BufferUse use_ = BufferUse::kNone;
  std::uint64_t bufferStart_ = 0;  // the file offset of buffer_[0]
  std::size_t bufferLength_ = 0;   // bytes read ahead, or written behind
  // Written behind: where the buffer's write begins, inside its first record
  // when the run before wrote that record's first bytes.
  std::uint64_t writeFrom_ = 0;
  // The stream of bytes written in sequence ends at writtenTo_; its write-out
  // started up to writeOutFrom_, its cache was released up to writtenFrom_.
  std::uint64_t writtenFrom_ = 0;
  std::uint64_t writeOutFrom_ = 0;
  std::uint64_t writtenTo_ = 0;
  // The stream of bytes read in sequence, from the first not released.
  std::uint64_t readFrom_ = 0;
  std::uint64_t readTo_ = 0;
};

void FlushRecordFiles();
