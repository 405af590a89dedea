// Synthetic, plausible game files for the demo and the tests: every byte
// comes from a seeded generator of our own, never from a real installation.
// The records follow the layouts of record_layouts.h (layouts/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamegen {

using Bytes = std::vector<std::uint8_t>;

// A small deterministic generator (xorshift64*).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
  std::uint64_t Next();
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }

 private:
  std::uint64_t state_;
};

// `count` mail records of the 0.14/0.15 layout: senders and subjects, up to
// fifteen lines of varied lengths (some of the full 70), and filler behind
// every text's length, as a game that reuses its buffers leaves it.
Bytes MailFileV15(int count, std::uint64_t seed);

// `count` player records of the 0.16 layout: names, titles and lines of
// varied lengths with filler behind them, the narrowed fields within their
// 0.17 ranges (byte2 0..9, each element of byteList1 0..14, byte13 0..10),
// every other byte at random.
Bytes PlayerFileV16(int count, std::uint64_t seed);

// `count` king records of the 0.16 layout.
Bytes KingFileV16(int count, std::uint64_t seed);

// Writes DATA\USERS.DAT, DATA\NPCS.DAT and DATA\KING.DAT of release 0.16.
void WritePlayerFilesV16(const std::string& directory, int users, int npcs, int kings, std::uint64_t seed);

// Writes a game directory for convert16: DATA\MAIL.DAT with `mailRecords`
// records, the online list and the eight intro screens.
void WriteGameV15(const std::string& directory, int mailRecords, std::uint64_t seed);

// Writes bytes to a file, creating the directories on the way.
void WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace gamegen
