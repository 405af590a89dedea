// The file systems that the power-loss test puts a game on: how to make
// one on an image file, mount it, and check it without changing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"

namespace power_loss {

struct FileSystemKind {
  std::string name;                // as mount(2) and /proc/filesystems name it
  std::uint64_t imageBytes;        // the size of its image (a sparse file)
  std::vector<std::string> make;   // the command that makes it; the image follows
  std::string mountOptions;        // file-system specific, as mount(8) takes them after -o
  std::vector<std::string> check;  // the checker, read-only; the image follows
  std::string package;             // the Debian package of its tools
};

// ext4, xfs or btrfs.
const FileSystemKind& FileSystemKindNamed(const std::string& name);

// Empty when the kernel has the file system and its tools are installed;
// else why not, for the skip message.
std::string Unavailable(const FileSystemKind& kind);

// Runs the command with the image path behind it.
testing_support::RunResult RunOnImage(const std::vector<std::string>& command, const std::string& image);

}  // namespace power_loss
