#include "floor_conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "floor_facts.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;            // each read and each write
constexpr std::uint64_t kWriteBehind = std::uint64_t{8} << 20;  // the write-out started each 8 MiB written
constexpr std::uint64_t kKeptWritten = std::uint64_t{32}
                                       << 20;  // written bytes further behind: waited for, let go
constexpr std::uint64_t kReadLetGo = std::uint64_t{8} << 20;  // read bytes let go each 8 MiB

constexpr std::size_t LargestOldRecord() {
  std::size_t largest = 0;
  for (const FloorJob& job : kFloorJobs) {
    for (const FloorFile& file : job.files) largest = std::max(largest, file.oldSize);
  }
  return largest;
}

// The reads land behind what is left of the record that the last read cut.
alignas(4096) unsigned char input[kChunk + LargestOldRecord()];
alignas(4096) unsigned char output[kChunk];

// The temporary file, written from `output` in whole chunks.
class Writer {
 public:
  Writer(int fd, const char* path) : fd_(fd), path_(path) {}

  void Put(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t piece = std::min(count, kChunk - used_);
      std::memcpy(output + used_, bytes, piece);
      Took(piece);
      bytes += piece;
      count -= piece;
    }
  }
  void Zeros(std::size_t count) {
    while (count > 0) {
      const std::size_t piece = std::min(count, kChunk - used_);
      std::memset(output + used_, 0, piece);
      Took(piece);
      count -= piece;
    }
  }
  // One record: its first `copied` bytes from `old`, then `zeros` zeros.
  void Record(const unsigned char* old, std::size_t copied, std::size_t zeros) {
    if (used_ + copied + zeros < kChunk) {
      std::memcpy(output + used_, old, copied);
      std::memset(output + used_ + copied, 0, zeros);
      used_ += copied + zeros;
      return;
    }
    Put(old, copied);
    Zeros(zeros);
  }
  // Writes what is left and syncs the file.
  void Finish() {
    Write();
    if (fsync(fd_) != 0) Fail("fsync", path_);
  }

 private:
  void Took(std::size_t count) {
    used_ += count;
    if (used_ == kChunk) Write();
  }
  void Write() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t wrote = write(fd_, output + done, used_ - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) Fail("write", path_);
      done += static_cast<std::size_t>(wrote);
    }
    written_ += used_;
    used_ = 0;
    // The write-out of each 8 MiB is started once they are written; what
    // lies more than 32 MiB behind is waited for and let go of.
    for (; written_ - started_ >= kWriteBehind; started_ += kWriteBehind) {
      if (sync_file_range(fd_, static_cast<off_t>(started_), kWriteBehind, SYNC_FILE_RANGE_WRITE) != 0)
        Fail("sync_file_range", path_);
    }
    for (; started_ - letGo_ > kKeptWritten; letGo_ += kWriteBehind) {
      if (sync_file_range(fd_, static_cast<off_t>(letGo_), kWriteBehind,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) !=
          0)
        Fail("sync_file_range", path_);
      errno = posix_fadvise(fd_, static_cast<off_t>(letGo_), kWriteBehind, POSIX_FADV_DONTNEED);
      if (errno != 0) Fail("posix_fadvise", path_);
    }
  }

  int fd_;
  const char* path_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the write-out is started below this
  std::uint64_t letGo_ = 0;    // written, waited for and let go of below this
};

}  // namespace

bool ConvertInPlace(GameDirs& dirs, const FloorFile& file) {
  const char* name = nullptr;
  const char* tmpName = nullptr;
  GameDir& dir = dirs.Holding(file.path, &name);
  if (&dirs.Holding(file.tmpPath, &tmpName) != &dir) {
    errno = EXDEV;
    Fail("keep beside its old file:", file.tmpPath);
  }
  const int in = openat(dir.fd, name, O_RDONLY | O_CLOEXEC);
  if (in < 0 && errno == ENOENT) return false;
  if (in < 0) Fail("open", file.path);
  const int out = openat(dir.fd, tmpName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("create", file.tmpPath);

  const std::size_t copied = std::min(file.oldSize, file.newSize);
  const std::size_t zeros = file.newSize - copied;
  Writer writer(out, file.tmpPath);
  std::size_t carried = 0;  // of a record that the last read cut
  std::uint64_t readBytes = 0, letGo = 0;
  for (;;) {
    const ssize_t got = read(in, input + carried, kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", file.path);
    if (got == 0) break;
    readBytes += static_cast<std::uint64_t>(got);
    const std::size_t held = carried + static_cast<std::size_t>(got);
    const unsigned char* record = input;
    for (; record + file.oldSize <= input + held; record += file.oldSize)
      writer.Record(record, copied, zeros);
    carried = static_cast<std::size_t>(input + held - record);
    std::memmove(input, record, carried);
    if (readBytes - letGo >= kReadLetGo) {
      const std::uint64_t upTo = readBytes / kReadLetGo * kReadLetGo;
      errno =
          posix_fadvise(in, static_cast<off_t>(letGo), static_cast<off_t>(upTo - letGo), POSIX_FADV_DONTNEED);
      if (errno != 0) Fail("posix_fadvise", file.path);
      letGo = upTo;
    }
  }
  writer.Finish();
  if (close(out) != 0) Fail("close", file.tmpPath);
  close(in);
  if (fsync(dir.fd) != 0) Fail("fsync the directory of", file.tmpPath);
  if (renameat(dir.fd, tmpName, dir.fd, name) != 0) Fail("rename over", file.path);
  if (fsync(dir.fd) != 0) Fail("fsync the directory of", file.path);
  return true;
}
