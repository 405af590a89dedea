// Which file a path led to when it was opened: the same file as long as
// both numbers are the same (a device and an inode, or a volume and a file
// index).
#pragma once

#include <cstdint>

namespace host {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace host
