/*
 * Describes the host in short texts taken from /proc, /sys and system calls. DiskText does the
 * most: it resolves the directory, picks the mountinfo line that fits it best, then reads that
 * line again for its type, source and options. A /proc file that cannot be opened reads as empty,
 * and the callers then fall back to a substitute text or to zero.
 */
#include "machine.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The value of the first line of a /proc file that starts with `key`.
std::string ProcValue(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::string FirstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A mount point as mountinfo writes it, its octal escapes ("\040") undone.
std::string Unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash needs three characters after it to be decoded: "\040" is octal for 32, a space.
    if (text[i] == '\\' && i + 3 < text.size()) {
      plain += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

bool Below(const std::string& path, const std::string& mountPoint) {
  // The added slash keeps "/srv" from holding "/srv2/game"; the root needs its own case because
  // "//" would match nothing.
  return mountPoint == "/" || path == mountPoint || path.rfind(mountPoint + "/", 0) == 0;
}

}  // namespace

std::string MachineText() {
  std::string cpu = ProcValue("/proc/cpuinfo", "model name");
  if (cpu.empty()) cpu = "an unnamed processor";
  char text[256];
  // MemTotal counts units of 1024 bytes, and strtod stops before the "kB": 16777216 gives 16.0.
  const double memoryGiB =
      std::strtod(ProcValue("/proc/meminfo", "MemTotal").c_str(), nullptr) / (1024 * 1024);
  utsname host{};
  uname(&host);
  std::snprintf(text, sizeof text, ", %ld processors online, %.1f GiB of memory, %s %s (%s)",
                sysconf(_SC_NPROCESSORS_ONLN), memoryGiB, host.sysname, host.release, host.machine);
  return cpu + text;
}

std::string DiskText(const fs::path& directory) {
  // Links are resolved first, since mount points are compared as text; a directory that does not
  // exist throws here.
  const std::string path = fs::canonical(directory).string();
  struct stat status {};
  stat(path.c_str(), &status);
  const std::string device =
      std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
  // The mount whose point holds the directory most closely, one of the
  // directory's own device before any other.
  std::string best, bestPoint;
  bool bestOnDevice = false;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    fields >> id >> parent >> numbers >> root >> point;
    point = Unescaped(point);
    if (!Below(path, point)) continue;
    const bool onDevice = numbers == device;
    // Once a mount on the directory's device is found, only another on that device can replace it.
    // Otherwise the longer point wins, and on a tie the later line. For /srv/game, "/srv" beats
    // "/" when both or neither are on the device.
    if (!best.empty() && (bestOnDevice && !onDevice)) continue;
    if (!best.empty() && bestOnDevice == onDevice && point.size() < bestPoint.size()) continue;
    best = line;
    bestPoint = point;
    bestOnDevice = onDevice;
  }
  if (best.empty()) return "(no mount found for " + path + ")";
  std::istringstream fields(best);
  std::string field, options, type, source, superOptions;
  // Skips the id, parent, device numbers, root and mount point, already read above.
  for (int i = 0; i < 5; ++i) fields >> field;
  fields >> options;
  // A varying number of optional fields stands before the lone "-".
  while (fields >> field && field != "-") {
  }
  fields >> type >> source >> superOptions;
  std::string text = type + " on " + Unescaped(source);
  const fs::path loop = fs::path("/sys/block") / fs::path(source).filename() / "loop" / "backing_file";
  if (source.rfind("/dev/loop", 0) == 0 && fs::exists(loop))
    text += " (a loop device over " + FirstLineOf(loop) + ")";
  return text + ", mounted at " + bestPoint + " (" + options +
         (superOptions.empty() ? "" : "; " + superOptions) + ")";
}

std::string LoadAverageText() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}
