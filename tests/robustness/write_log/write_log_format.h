// The log that quelmyr-write-log keeps of what reaches its disk image: one
// record for every write, every zeroed range, every flush and every mark,
// in the order in which they arrived. A record is a header, then `length`
// bytes for a write (the data) and a mark (its label). Both ends run on the
// same machine: the fields are in its own byte order.
#pragma once

#include <cstdint>

namespace write_log {

enum class Kind : std::uint32_t {
  kWrite = 1,  // `length` bytes at `offset`, the data behind the header
  kZero = 2,   // `length` bytes at `offset` zeroed (a discard or write-zeroes)
  kFlush = 3,  // every write before it is on the disk (an fsync of the image)
  kMark = 4,   // a label written by the test, `length` bytes behind the header
};

struct RecordHeader {
  std::uint32_t kind;
  std::uint32_t reserved;
  std::uint64_t offset;
  std::uint64_t length;
};

// The names under the recorder's mount point: the image, and the file whose
// writes become marks.
inline constexpr const char* kDiskName = "disk";
inline constexpr const char* kMarkName = "mark";

}  // namespace write_log
