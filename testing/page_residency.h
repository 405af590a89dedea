// What the host's cache holds of a file, as mincore tells the test (which
// runs as root or as the file's owner, so that the host answers), and files
// made cold or warm before a run: for the tests of reads that leave the cache
// as they found it. A POSIX host's.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// One entry a page of the file: whether the cache holds it; nothing where
// the host does not tell (no mapping of the file, no mincore).
inline std::optional<std::vector<bool>> HeldPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::vector<bool>> held;
  if (::fstat(fd, &info) == 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t pages = (size + PageSize() - 1) / PageSize();
    if (pages == 0) {
      held.emplace();
    } else if (void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0); map != MAP_FAILED) {
      std::vector<unsigned char> vector(pages);
      if (::mincore(map, size, vector.data()) == 0) {
        held.emplace(pages);
        for (std::size_t k = 0; k < pages; ++k) (*held)[k] = (vector[k] & 1) != 0;
      }
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return held;
}

inline std::size_t Count(const std::vector<bool>& pages) {
  std::size_t count = 0;
  for (const bool page : pages) count += page ? 1 : 0;
  return count;
}

// The file synced and dropped from the cache; false where it cannot be.
inline bool MakeCold(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return done;
}

// The bytes from `from` up to `to` (or the end of the file) read into the
// cache, and no more (no read-ahead).
inline bool MakeWarm(const std::string& path, std::uint64_t from, std::uint64_t to) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM) == 0;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (std::uint64_t at = from; done && at < to;) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    const ssize_t got = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(at));
    if (got == 0) break;  // the end of the file
    done = got > 0;
    at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
  }
  ::close(fd);
  return done;
}

// Why the cache of a file cannot be seen to change where `path` lies (a
// file system that keeps every page in memory, as tmpfs does, or a host
// that does not tell); empty where it can. The file must be there.
inline std::string WhyTheCacheCannotBeSeen(const std::string& path) {
  if (!MakeCold(path)) return "the file at " + path + " cannot be dropped from the cache";
  const std::optional<std::vector<bool>> held = HeldPages(path);
  if (!held) return "mincore does not tell what the cache holds of " + path;
  if (Count(*held) != 0)
    return "the file system of " + path + " keeps its pages in memory regardless (tmpfs?)";
  return "";
}

}  // namespace testing_support
