#include "file_system_kinds.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/utsname.h>
#include <unistd.h>

#include "robustness_support.h"

namespace power_loss {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// The image sizes are the smallest that each mkfs takes without complaint
// (xfs wants 300 MiB); the files are sparse, so only what is written costs.
const std::vector<FileSystemKind> kKinds = {
    // 4 KiB blocks as on a disk of today; the inode tables and the journal
    // are written whole by mkfs, so that no lazy initialisation writes at
    // mount time.
    {"ext4",
     64 * kMiB,
     {"mkfs.ext4", "-q", "-F", "-b", "4096", "-E", "lazy_itable_init=0,lazy_journal_init=0,nodiscard"},
     "",
     {"e2fsck", "-f", "-n"},
     "e2fsprogs"},
    // Copies of one image share its UUID: nouuid lets them mount side by side.
    {"xfs", 320 * kMiB, {"mkfs.xfs", "-q", "-f"}, "nouuid", {"xfs_repair", "-n", "-f"}, "xfsprogs"},
    // No background discards, whose timing would make every run's log differ.
    {"btrfs",
     256 * kMiB,
     {"mkfs.btrfs", "-q", "-f"},
     "nodiscard",
     {"btrfs", "check", "--readonly"},
     "btrfs-progs"},
};

// The path of a tool, also where PATH lacks the sbin directories.
std::string FindTool(const std::string& name) {
  std::string found = robustness::FindProgram(name);
  if (!found.empty()) return found;
  for (const char* directory : {"/usr/sbin/", "/sbin/"}) {
    std::string candidate = directory + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Built in or loaded, or a module that the mount will load.
bool KernelHas(const std::string& name) {
  std::ifstream in("/proc/filesystems");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.rfind('\t');
    if (line.substr(tab == std::string::npos ? 0 : tab + 1) == name) return true;
  }
  utsname system{};
  if (uname(&system) != 0) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::string("/lib/modules/") + system.release + "/kernel/fs/" + name,
                                       error);
}

}  // namespace

const FileSystemKind& FileSystemKindNamed(const std::string& name) {
  for (const FileSystemKind& kind : kKinds) {
    if (kind.name == name) return kind;
  }
  throw std::invalid_argument("no file system kind " + name);
}

std::string Unavailable(const FileSystemKind& kind) {
  if (!KernelHas(kind.name)) {
    return "this kernel has no " + kind.name + " (neither in /proc/filesystems nor as a module)";
  }
  for (const auto* command : {&kind.make, &kind.check}) {
    if (FindTool(command->front()).empty()) {
      return command->front() + " is not installed (Debian: " + kind.package + ")";
    }
  }
  return "";
}

testing_support::RunResult RunOnImage(const std::vector<std::string>& command, const std::string& image) {
  testing_support::RunOptions options;
  options.program = FindTool(command.front());
  options.arguments.assign(command.begin() + 1, command.end());
  options.arguments.push_back(image);
  options.closeInput = true;
  options.timeoutSeconds = 120;
  return testing_support::RunProgram(options);
}

}  // namespace power_loss
