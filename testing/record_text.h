// Text fields of the game's records, written byte by byte: a length byte,
// then the characters, in a field of fixed capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "temp_dir.h"

namespace testing_support {

// Puts a length byte and characters at `offset`.
void PutText(Bytes& record, std::size_t offset, std::uint8_t lengthByte, const std::string& chars);

// Stores the text at `fromOffset` as a field of capacity `capacity` takes it:
// the length cut to the capacity and that many characters; the bytes behind
// them in `to` stay.
void StoreText(const Bytes& from, std::size_t fromOffset, std::size_t capacity, Bytes& to,
               std::size_t toOffset);

}  // namespace testing_support
