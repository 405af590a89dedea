/*
 * Renders files and directory trees as text, so that two states can be compared as strings.
 * DescribeTree calls Describe for the root and for each entry below it; WithoutDirectoryTimes then
 * edits that text and depends on the field order Describe writes.
 */
#include "disk_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace testing_support {

namespace fs = std::filesystem;

std::string Describe(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a dangling link is described and not reported as missing.
  if (lstat(path.c_str(), &info) != 0) return "(missing)";
  std::ostringstream line;
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; a plain
  // 0644 file shows mode=644.
  line << "mode=" << std::oct << (info.st_mode & 07777) << std::dec << " owner=" << info.st_uid << ":"
       << info.st_gid << " mtime=" << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
  if (S_ISDIR(info.st_mode)) {
    line << " directory";
  } else if (S_ISLNK(info.st_mode)) {
    line << " link -> " << fs::read_symlink(path).string();
  } else if (!S_ISREG(info.st_mode)) {
    // A pipe, a socket or a device is never opened: a pipe without a writer
    // would hold the reader forever.
    line << (S_ISFIFO(info.st_mode) ? " pipe" : S_ISSOCK(info.st_mode) ? " socket" : " device");
  } else {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::uint64_t hash = 14695981039346656037ull;
    std::uint64_t size = 0;
    if (file != nullptr) {
      unsigned char block[65536];
      for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        // The hash runs on across blocks, so the block size does not affect it; the unsigned
        // product wraps modulo 2^64.
        for (std::size_t i = 0; i < got; ++i) hash = (hash ^ block[i]) * 1099511628211ull;
        size += got;
      }
      std::fclose(file);
    }
    line << " size=" << size << " hash=" << std::hex << hash;
  }
  return line.str();
}

std::string WithoutDirectoryTimes(const std::string& tree) {
  // Only a time directly before " directory" matches: "mtime=12.5 directory" loses its time,
  // "mtime=12.5 size=3" keeps it.
  return std::regex_replace(tree, std::regex(" mtime=[0-9.]+ directory"), " directory");
}

std::string DescribeTree(const std::string& root) {
  std::vector<std::string> lines{". " + Describe(root)};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    lines.push_back(fs::relative(entry.path(), root).string() + " " + Describe(entry.path()));
  }
  // Directory iteration has no fixed order; sorting makes equal trees give equal text.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> AllEntries(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // symlink_status does not follow links, so a link to a directory gets no "/".
    if (fs::is_directory(fs::symlink_status(entry.path()))) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
