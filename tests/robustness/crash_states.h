// What reached a disk during a recorded run (the log of quelmyr-write-log,
// write_log/write_log_format.h), and the disks that a power cut during the
// run could leave: at each flush, everything written before the flush
// before it, with all, none or some of the writes that were in flight since
// then (a disk may store the writes it has not acknowledged in any order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace power_loss {

struct LoggedWrite {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool zero = false;     // a zeroed range, with no data
  std::size_t data = 0;  // where its bytes start in DiskLog::bytes
};

struct DiskLog {
  std::vector<std::uint8_t> bytes;  // the log file as read
  // The writes before the mark: the disk as the run found it.
  std::vector<LoggedWrite> before;
  // The writes after the mark, cut at each flush: epoch k holds those
  // between the k-th flush and the one before it (the mark for the first);
  // the last epoch, those after the last flush.
  std::vector<std::vector<LoggedWrite>> epochs;
};

// Reads the log; false with `why` when it cannot be read, is cut short, or
// has no mark labelled `mark`.
bool ReadDiskLog(const std::string& path, const std::string& mark, DiskLog& log, std::string& why);

// A disk after a power cut: the writes before the mark and those of the
// epochs before `epoch` all on it, of `epoch` those numbered in `inFlight`
// (ascending), of later epochs none.
struct CrashState {
  std::size_t epoch = 0;
  std::vector<std::size_t> inFlight;
  std::string Describe(const DiskLog& log) const;
};

// The states to check: the disk at the mark, the disk at each flush (and at
// the end of the log), then, round by round over the epochs of two writes
// or more, a distinct proper subset of each one's writes (every subset where
// there are few, else a seeded random one) until `budget` states are
// listed. The flush points are all listed even beyond the budget.
std::vector<CrashState> CrashStates(const DiskLog& log, std::size_t budget, std::uint64_t seed);

// Copies an image file keeping it sparse: ranges of zeros are left as holes.
bool CopySparse(const std::string& from, const std::string& to, std::string& why);

// Writes the image `to`: the disk as mkfs left it (`from`) with the writes
// before the mark on it, where `state` is null; else the disk at the mark
// (`from`) with the writes of `state` on it.
bool WriteImage(const std::string& from, const DiskLog& log, const CrashState* state, const std::string& to,
                std::string& why);

}  // namespace power_loss
