/*
 * Builds a game's copy on disk and controls or measures which file pages stay in the host's cache.
 * CopyGame removes the old copy, copies the tree, then syncs in stages; LetGoOfCache and
 * ResidencyOf walk an existing tree and look at regular files only. The local Fail throws with the
 * text of errno, so errno must still hold the failed call's error when Fail is reached.
 */
#include "game_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw std::runtime_error(what + " " + path.string() + ": " + strerrordesc_np(errno));
}

// A file descriptor, closed however the scope ends.
class Fd {
 public:
  Fd(const fs::path& path, int flags, const char* what) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ < 0) Fail(what, path);
  }
  ~Fd() { close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void Sync(const Fd& fd, const fs::path& path) {
  if (fsync(fd.get()) != 0) Fail("fsync", path);
}

void CopyFile(const fs::path& from, const fs::path& to) {
  const Fd in(from, O_RDONLY, "open");
  const Fd out(to, O_WRONLY | O_CREAT | O_TRUNC, "create");
  // One buffer serves all calls, so two copies must not run at the same time.
  static std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = read(in.get(), buffer.data(), buffer.size());
    if (got < 0) Fail("read", from);
    if (got == 0) break;
    if (write(out.get(), buffer.data(), static_cast<std::size_t>(got)) != got) Fail("write", to);
  }
  Sync(out, to);
  posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
}

void SyncDirectory(const fs::path& directory) {
  Sync(Fd(directory, O_RDONLY | O_DIRECTORY, "open"), directory);
}

void SyncFileSystem(const fs::path& directory) {
  if (syncfs(Fd(directory, O_RDONLY | O_DIRECTORY, "open").get()) != 0) Fail("syncfs", directory);
}

}  // namespace

void CopyGame(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  SyncFileSystem(to.parent_path());
  fs::create_directory(to);
  std::vector<fs::path> directories = {to};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directory(target);
      directories.push_back(target);
    } else {
      CopyFile(entry.path(), target);
    }
  }
  // Syncing a file does not make its directory entry durable, so the directories follow once all
  // entries exist, and then the parent for the entry of `to` itself.
  for (const fs::path& directory : directories) SyncDirectory(directory);
  SyncDirectory(to.parent_path());
  SyncFileSystem(to);
}

void LetGoOfCache(const fs::path& game) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
    if (!entry.is_regular_file()) continue;
    const Fd file(entry.path(), O_RDONLY, "open");
    // Dirty pages are not dropped by the advice below, so they are written out first.
    Sync(file, entry.path());
    // posix_fadvise returns its error and leaves errno alone, while Fail reads errno.
    errno = posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (errno != 0) Fail("posix_fadvise", entry.path());
  }
}

Residency ResidencyOf(const fs::path& game) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  Residency residency;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
    // mmap refuses a length of zero, so empty files are passed over.
    if (!entry.is_regular_file() || entry.file_size() == 0) continue;
    const std::size_t size = entry.file_size();
    const Fd file(entry.path(), O_RDONLY, "open");
    void* const map = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
    if (map == MAP_FAILED) Fail("mmap", entry.path());
    // Rounded up: 10000 bytes on 4096-byte pages need 3 entries.
    std::vector<unsigned char> pages((size + page - 1) / page);
    const int looked = mincore(map, size, pages.data());
    // munmap may overwrite errno, so mincore's error is kept across it.
    const int error = errno;
    munmap(map, size);
    errno = error;
    if (looked != 0) Fail("mincore", entry.path());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The last page counts only its part of the file: 10000 - 2 * 4096 = 1808 bytes.
      if ((pages[i] & 1) != 0) residency.resident += std::min(page, size - i * page);
    }
    residency.total += size;
  }
  return residency;
}
