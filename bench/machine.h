// What a series ran on, for the lines above its table.
#pragma once

#include <filesystem>
#include <string>

// "AMD EPYC, 15 processors online, 23.4 GiB of memory, Linux 6.1.0 (x86_64)".
std::string MachineText();

// The file system that holds `directory`: "ext4 on /dev/vda, mounted at /
// (rw,relatime; rw,discard)", the mount's options and the file system's; a
// loop device with the file behind it.
std::string DiskText(const std::filesystem::path& directory);

// The load average over 1, 5 and 15 minutes: "2.10 1.75 1.60".
std::string LoadAverageText();
