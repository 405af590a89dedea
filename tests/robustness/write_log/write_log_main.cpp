// quelmyr-write-log IMAGE LOG MOUNTPOINT: a FUSE file system of one file,
// MOUNTPOINT/disk, whose bytes are those of IMAGE, with every write, every
// zeroed range and every fsync logged to LOG in the order they arrive
// (write_log_format.h). A loop device over MOUNTPOINT/disk turns the block
// layer's writes into writes of the file and its cache flushes into fsyncs,
// so the log holds what reached the disk below a real file system. Writes to
// MOUNTPOINT/mark become marks in the log. The file is opened for direct
// I/O, so that nothing is cached between the loop device and the log.
//
// It runs in the foreground on one thread until it is unmounted. A test
// tool: never installed.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "write_log_format.h"

namespace {

struct Recorder {
  int image = -1;
  off_t size = 0;
  std::FILE* log = nullptr;
  bool logFailed = false;
};

Recorder recorder;

const std::string kDiskPath = std::string("/") + write_log::kDiskName;
const std::string kMarkPath = std::string("/") + write_log::kMarkName;

void Log(write_log::Kind kind, std::uint64_t offset, std::uint64_t length, const void* bytes) {
  const write_log::RecordHeader header{static_cast<std::uint32_t>(kind), 0, offset, length};
  bool ok = std::fwrite(&header, sizeof header, 1, recorder.log) == 1;
  if (ok && bytes != nullptr && length > 0) ok = std::fwrite(bytes, length, 1, recorder.log) == 1;
  if (!ok && !recorder.logFailed) {
    recorder.logFailed = true;
    // %m: the text of errno, from the GNU C library's printf.
    std::fprintf(stderr, "quelmyr-write-log: cannot write the log: %m\n");
  }
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (kDiskPath == path) {
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = recorder.size;
  } else if (kMarkPath == path) {
    info->st_mode = S_IFREG | 0200;
    info->st_nlink = 1;
  } else if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
  } else {
    return -ENOENT;
  }
  return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  for (const char* name : {".", "..", write_log::kDiskName, write_log::kMarkName}) {
    fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if (kDiskPath != path && kMarkPath != path) return -ENOENT;
  file->direct_io = 1;
  file->keep_cache = 0;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  if (kDiskPath != path) return -EACCES;
  if (offset >= recorder.size) return 0;
  const ssize_t got = pread(recorder.image, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char* path, const char* bytes, size_t size, off_t offset, fuse_file_info*) {
  if (kMarkPath == path) {
    Log(write_log::Kind::kMark, 0, size, bytes);
    return static_cast<int>(size);
  }
  if (kDiskPath != path) return -EACCES;
  if (offset < 0 || offset + static_cast<off_t>(size) > recorder.size) return -ENOSPC;
  const ssize_t put = pwrite(recorder.image, bytes, size, offset);
  if (put < 0) return -errno;
  Log(write_log::Kind::kWrite, static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(put), bytes);
  return static_cast<int>(put);
}

int Fsync(const char* path, int, fuse_file_info*) {
  if (kDiskPath == path) Log(write_log::Kind::kFlush, 0, 0, nullptr);
  return 0;
}

// Discards and write-zeroes of the loop device: the range reads as zeros.
int Fallocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info*) {
  if (kDiskPath != path) return -EACCES;
  const bool zeroing = mode == (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE) || mode == FALLOC_FL_ZERO_RANGE ||
                       mode == (FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE);
  if (!zeroing) return -EOPNOTSUPP;
  if (offset < 0 || offset + length > recorder.size) return -EINVAL;
  if (fallocate(recorder.image, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) != 0) {
    return -errno;
  }
  Log(write_log::Kind::kZero, static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length),
      nullptr);
  return 0;
}

// "echo label > mark" truncates the file first.
int Truncate(const char* path, off_t, fuse_file_info*) { return kMarkPath == path ? 0 : -EPERM; }

void Destroy(void*) {
  if (std::fflush(recorder.log) != 0 && !recorder.logFailed) {
    std::fprintf(stderr, "quelmyr-write-log: cannot write the log: %m\n");
  }
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDirectory;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.fsync = Fsync;
  operations.fallocate = Fallocate;
  operations.truncate = Truncate;
  operations.destroy = Destroy;
  return operations;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quelmyr-write-log IMAGE LOG MOUNTPOINT\n");
    return 2;
  }
  recorder.image = open(argv[1], O_RDWR | O_CLOEXEC);
  struct stat info {};
  if (recorder.image < 0 || fstat(recorder.image, &info) != 0) {
    std::fprintf(stderr, "quelmyr-write-log: cannot open %s: %m\n", argv[1]);
    return 1;
  }
  recorder.size = info.st_size;
  recorder.log = std::fopen(argv[2], "wbe");
  if (recorder.log == nullptr) {
    std::fprintf(stderr, "quelmyr-write-log: cannot create %s: %m\n", argv[2]);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(recorder.log, buffer, _IOFBF, sizeof buffer);

  std::string program = argv[0];
  std::string foreground = "-f", oneThread = "-s", option = "-o";
  std::string options = "fsname=quelmyr-write-log,subtype=write-log";
  std::string mountPoint = argv[3];
  char* fuseArguments[] = {program.data(), foreground.data(), oneThread.data(), option.data(),
                           options.data(), mountPoint.data(), nullptr};
  const fuse_operations operations = Operations();
  const int status = fuse_main(6, fuseArguments, &operations, nullptr);
  if (std::fclose(recorder.log) != 0 || recorder.logFailed) return 1;
  return status;
}
