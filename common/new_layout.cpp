#include "new_layout.h"

#include <algorithm>
#include <vector>

#include "host/host_files.h"

bool HoldsOnlyNewRecords(std::string_view dosPath, std::size_t recordSize,
                         FixedValuesTest carriesFixedValues) {
  // The size first, without opening the file: an old file hardly ever has a
  // size of whole new records, and is then never read here.
  std::uint64_t size = 0;
  if (!host::SizeAt(dosPath, size).ok() || size == 0 || size % recordSize != 0) return false;
  host::FileHandle file;
  if (!host::OpenFile(dosPath, host::OpenMode::kReadOnly, file).ok()) return false;
  std::uint64_t openedSize = 0;
  bool converted = host::FileSize(file, openedSize).ok() && openedSize == size;
  // Whole records at a time, about 256 KiB of them.
  const std::size_t perRead = std::max<std::size_t>(1, 256 * 1024 / recordSize);
  std::vector<std::uint8_t> buffer(perRead * recordSize);
  for (std::uint64_t at = 0; converted && at < size;) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    if (!host::ReadAt(file, at, buffer.data(), want, got).ok() || got != want) {
      converted = false;
      break;
    }
    for (std::size_t k = 0; k < got && converted; k += recordSize) {
      converted = carriesFixedValues(buffer.data() + k);
    }
    at += got;
  }
  host::CloseFile(file);
  return converted;
}
