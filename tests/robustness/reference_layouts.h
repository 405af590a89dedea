// The record conversions written out once more from the byte offsets of the
// layouts, independent of the programs' own code, for the robustness tests
// and the fuzz targets to compare against. Each takes the previous content
// of the new record (the programs keep one buffer for the whole run) and
// gives the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace reference {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMailV15 = 1135, kMailV16 = 1436;
inline constexpr std::size_t kPlayerV16 = 1306, kPlayerV17 = 1313;
inline constexpr std::size_t kKingV16 = 246, kKingV17 = 263;

// A text field stored with capacity `capacity`: the length cut to it and that
// many characters; the new field's bytes behind them stay as they were.
inline void StoreText(const std::uint8_t* from, std::uint8_t* to, std::size_t capacity) {
  const std::size_t length = from[0] < capacity ? from[0] : capacity;
  to[0] = static_cast<std::uint8_t>(length);
  std::memcpy(to + 1, from + 1, length);
}

struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

// The text fields of the player record, at the same offsets in both releases.
inline std::vector<TextField> PlayerTexts() {
  std::vector<TextField> texts = {{0, 30}, {31, 30}, {128, 40}, {169, 20}, {1116, 70}, {1271, 30}};
  for (std::size_t i = 0; i < 6; ++i) texts.push_back({302 + 71 * i, 70});
  for (std::size_t i = 0; i < 4; ++i) texts.push_back({743 + 71 * i, 70});
  return texts;
}

// True when every narrowed byte fits its 0.17 range: byte2 at 63 0..9, the
// 15 bytes of byteList1 at 287 0..14, byte13 at 729 0..10 (bytes from 128 on
// read as negative values and never fit).
inline bool PlayerFits(const std::uint8_t* old) {
  if (old[63] > 9) return false;
  for (std::size_t i = 287; i < 302; ++i) {
    if (old[i] > 14) return false;
  }
  return old[729] <= 10;
}

// Converts one player record into `next` (1313 bytes, holding the previous
// record's bytes). Only meaningful when PlayerFits(old).
inline void Player(const std::uint8_t* old, std::uint8_t* next) {
  std::vector<bool> inText(kPlayerV16, false);
  for (const TextField& text : PlayerTexts()) {
    for (std::size_t k = 0; k <= text.capacity; ++k) inText[text.offset + k] = true;
    StoreText(old + text.offset, next + text.offset, text.capacity);
  }
  for (std::size_t i = 0; i < kPlayerV16; ++i) {
    if (!inText[i]) next[i] = old[i];
  }
  const std::uint8_t tail[7] = {0, 0, 0, 0, 10, 2, 0};
  std::memcpy(next + kPlayerV16, tail, sizeof tail);
}

// Converts one king record into `next` (263 bytes, the previous record's).
inline void King(const std::uint8_t* old, std::uint8_t* next) {
  StoreText(old, next, 30);
  std::memcpy(next + 31, old + 31, 14);  // kingByte1 .. kingByte6
  next[45] = 3;
  next[46] = 0;
  next[47] = 0;
  // 48 .. 62, kingBlock: never written.
  next[63] = 0;
  next[64] = 0;
  for (std::size_t i = 0; i < 5; ++i) StoreText(old + 48 + 31 * i, next + 65 + 31 * i, 30);
  std::memcpy(next + 220, old + 203, 43);  // kingLongs, kingBytesA, kingBytesB, the tail
}

// Converts one mail record into `next` (1436 bytes, the previous record's),
// with the six characters of the date stamp.
inline void Mail(const std::uint8_t* old, std::uint8_t* next, const std::string& stamp) {
  StoreText(old, next, 30);
  next[31] = 6;
  std::memcpy(next + 32, stamp.data(), 6);
  next[38] = old[38];
  StoreText(old + 39, next + 39, 30);
  next[70] = 0;
  for (std::size_t i = 0; i < 15; ++i) StoreText(old + 70 + 71 * i, next + 71 + 91 * i, 70);
}

// The stamp of a date: month, day and year as two digits each.
inline std::string Stamp(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", month % 100, day % 100, (year - 1900) % 100);
  return text;
}

// A whole file: the whole records of `old` converted one after the other
// through the one buffer `carry` (updated to what the run leaves in it); a
// trailing partial record is dropped. For the player file, the conversion
// stops before the first record that does not fit, and `fits` tells.
inline Bytes PlayerFile(const Bytes& old, Bytes& carry, bool* fits = nullptr) {
  Bytes out;
  if (fits != nullptr) *fits = true;
  for (std::size_t at = 0; at + kPlayerV16 <= old.size(); at += kPlayerV16) {
    if (!PlayerFits(old.data() + at)) {
      if (fits != nullptr) *fits = false;
      break;
    }
    Player(old.data() + at, carry.data());
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

inline Bytes KingFile(const Bytes& old, Bytes& carry) {
  Bytes out;
  for (std::size_t at = 0; at + kKingV16 <= old.size(); at += kKingV16) {
    King(old.data() + at, carry.data());
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

inline Bytes MailFile(const Bytes& old, Bytes& carry, const std::string& stamp) {
  Bytes out;
  for (std::size_t at = 0; at + kMailV15 <= old.size(); at += kMailV15) {
    Mail(old.data() + at, carry.data(), stamp);
    out.insert(out.end(), carry.begin(), carry.end());
  }
  return out;
}

// True when a whole file already holds records of the newer layout that
// carry the fixed values its conversion writes: the programs leave such a
// file as it is. `newSize` picks the layout (kMailV16, kPlayerV17, kKingV17).
inline bool AlreadyConverted(const Bytes& file, std::size_t newSize) {
  if (file.empty() || file.size() % newSize != 0) return false;
  for (std::size_t at = 0; at < file.size(); at += newSize) {
    const std::uint8_t* r = file.data() + at;
    if (newSize == kMailV16) {
      if (r[31] != 6 || r[70] != 0) return false;
      for (std::size_t k = 32; k < 38; ++k) {
        if (r[k] < '0' || r[k] > '9') return false;
      }
    } else if (newSize == kPlayerV17) {
      const std::uint8_t fixed[7] = {0, 0, 0, 0, 10, 2, 0};
      if (std::memcmp(r + 1306, fixed, sizeof fixed) != 0) return false;
    } else {
      if (r[45] != 3) return false;
      for (std::size_t k = 46; k < 65; ++k) {
        if (r[k] != 0) return false;
      }
    }
  }
  return true;
}

// Mail files compared without their date stamps (bytes 31 to 37 of every
// record), so that a run across midnight still compares equal.
inline bool SameMailIgnoringStamps(Bytes a, Bytes b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at + kMailV16 <= a.size(); at += kMailV16) {
    for (std::size_t k = 31; k < 38; ++k) a[at + k] = b[at + k] = 0;
  }
  return a == b;
}

}  // namespace reference
