// Files read and written whole, for the tests and the fuzz targets alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The bytes of a regular file; empty when there is none under `path` (links
// followed) or it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::string& path);

// Writes `bytes` over the file `path`, creating the directories on the way;
// throws when the file cannot be written.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
