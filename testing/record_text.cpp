/*
 * Writes texts behind a length byte into byte records; PutText stores the length byte as given,
 * even when it disagrees with the characters.
 */
#include "record_text.h"

#include <algorithm>

namespace testing_support {

void PutText(Bytes& record, std::size_t offset, std::uint8_t lengthByte, const std::string& chars) {
  record.at(offset) = lengthByte;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    record.at(offset + 1 + i) = static_cast<std::uint8_t>(chars[i]);
  }
}

void StoreText(const Bytes& from, std::size_t fromOffset, std::size_t capacity, Bytes& to,
               std::size_t toOffset) {
  // A length byte of 200 with capacity 30 gives 30, so bytes 1 to 30 are copied.
  const std::size_t length = std::min<std::size_t>(from[fromOffset], capacity);
  to[toOffset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 1; i <= length; ++i) to[toOffset + i] = from[fromOffset + i];
}

}  // namespace testing_support
