// Integer fields of records: little-endian, stored as bytes so that a field
// may stand at any offset and a record has no padding.
#pragma once

#include <cstdint>

struct Le16 {
  std::uint8_t bytes[2];
};

struct Le32 {
  std::uint8_t bytes[4];
};

static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);

inline void StoreLe16(Le16& field, std::uint16_t value) {
  field.bytes[0] = static_cast<std::uint8_t>(value);
  field.bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void StoreLe32(Le32& field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) field.bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
