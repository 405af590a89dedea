// The king record conversion against bytes made by hand from the record
// tables.
#include "king_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reference_layouts.h"

namespace {

using reference::Bytes;
using reference::kKingV16;
using reference::kKingV17;
using reference::NewKingText;
using reference::OldKingText;
using reference::PutText;

// Runs one record through the global buffers and returns a copy of the new one. `old` must hold at
// least `sizeof OldKingRec` bytes. NewKingRec is not cleared between calls, so what an earlier
// call left there can show in the next result; the remainder test relies on this.
Bytes Convert(const Bytes& old) {
  std::memcpy(&OldKingRec, old.data(), sizeof OldKingRec);
  ConvertKingRecord(OldKingRec, NewKingRec);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&NewKingRec);
  return Bytes(bytes, bytes + sizeof NewKingRec);
}

class KingConversion : public testing::Test {
 protected:
  // The buffers are globals that outlive a test, so both are zeroed here; otherwise text
  // remainders of one test would reach the next.
  KingConversion() {
    std::memset(&OldKingRec, 0, sizeof OldKingRec);
    std::memset(&NewKingRec, 0, sizeof NewKingRec);
  }
};

TEST_F(KingConversion, ZeroRecordGetsTheNewWord) {
  Bytes expected(kKingV17, 0);
  expected[45] = 0x03;
  EXPECT_EQ(Convert(Bytes(kKingV16, 0)), expected);
}

TEST_F(KingConversion, FieldsMoveToTheirNewOffsets) {
  Bytes old(kKingV16);
  // The pattern runs from 0x40 to 0x99 and is never zero, so a field that is missed or lands at a
  // wrong offset shows up.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(0x40 + i % 90);
  PutText(old, 0, 30, "");  // full texts: nothing behind them
  for (std::size_t i = 0; i < 5; ++i) old[OldKingText(i)] = 30;

  Bytes expected(kKingV17, 0);
  std::memcpy(expected.data(), old.data(), 45);                       // up to kingByte6
  expected[45] = 3;                                                   // kingWord1
  std::memcpy(expected.data() + 65, old.data() + 48, kKingV16 - 48);  // the rest, 17 further
  EXPECT_EQ(Convert(old), expected);

  // kingDropped does not reach the new record.
  old[45] = 0xAA;
  old[46] = 0xBB;
  old[47] = 0xCC;
  EXPECT_EQ(Convert(old), expected);
  EXPECT_EQ(Convert(old), expected) << "the same record twice gives the same bytes";
}

TEST_F(KingConversion, TextsCarryTheRemaindersOfEarlierRecords) {
  Bytes first(kKingV16, 0);
  PutText(first, 0, 20, "ABCDEFGHIJKLMNOPQRST");
  PutText(first, OldKingText(4), 7, "Kestrel" + std::string(23, '#'));  // kingTexts[5]
  // The result is dropped; the call matters for the texts it leaves in NewKingRec.
  Convert(first);
  Bytes second(kKingV16, 0);
  PutText(second, 0, 5, "vwxyz");
  PutText(second, OldKingText(4), 255, std::string(30, 'm'));  // above the capacity

  Bytes expected(kKingV17, 0);
  // The length is 5, yet the letters F to T of the first record remain behind it, because only the
  // counted characters are overwritten.
  PutText(expected, 0, 5, "vwxyzFGHIJKLMNOPQRST");
  expected[45] = 3;
  PutText(expected, NewKingText(4), 30, std::string(30, 'm'));
  EXPECT_EQ(Convert(second), expected);

  Bytes third(kKingV16, 0);
  PutText(third, OldKingText(4), 1, "Q");
  // An empty text changes just its length byte; the 20 characters behind it stay as expected
  // before.
  expected[0] = 0;
  // Only the length and first character change, leaving 29 of the 30 'm's.
  PutText(expected, NewKingText(4), 1, "Q");
  EXPECT_EQ(Convert(third), expected) << "the 'm's of record 2 stay behind";
}

}  // namespace
