// The player record conversion against bytes made by hand from the record
// tables: the narrowed ranges, the appended fields and the text remainders.
// Where the fields stand, their ranges and the appended bytes come from the
// layouts (record_layouts.h).
#include "player_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamegen.h"
#include "reference_layouts.h"
#include "named_case.h"

namespace {

using testing_support::PrintTo;

using reference::Bytes;
using reference::kPlayerAppended;
using reference::kPlayerByte13;
using reference::kPlayerByte13Max;
using reference::kPlayerByte2;
using reference::kPlayerByte2Max;
using reference::kPlayerByteList1;
using reference::kPlayerByteList1Count;
using reference::kPlayerByteList1Max;
using reference::kPlayerTexts;
using reference::kPlayerV16;
using reference::PutText;

// `record` followed by the bytes that 0.17 appends.
Bytes Appended(Bytes record) {
  record.insert(record.end(), kPlayerAppended.begin(), kPlayerAppended.end());
  return record;
}

// `actual` holds exactly the bytes of `expected`; else the first that differs.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      return testing::AssertionFailure()
             << "offset " << i << ": byte " << int{actual[i]} << ", expected " << int{expected[i]};
    }
  }
  return testing::AssertionSuccess();
}

Bytes Convert(const Bytes& old) {
  std::memcpy(&OldPlayerRec, old.data(), sizeof OldPlayerRec);
  ConvertPlayerRecord(OldPlayerRec, NewPlayerRec);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&NewPlayerRec);
  return Bytes(bytes, bytes + sizeof NewPlayerRec);
}

class PlayerConversion : public testing::Test {
 protected:
  PlayerConversion() {
    std::memset(&OldPlayerRec, 0, sizeof OldPlayerRec);
    std::memset(&NewPlayerRec, 0, sizeof NewPlayerRec);
  }
};

TEST_F(PlayerConversion, ZeroRecordGetsTheAppendedFields) {
  EXPECT_TRUE(SameBytes(Convert(Bytes(kPlayerV16, 0)), Appended(Bytes(kPlayerV16, 0))));
}

TEST_F(PlayerConversion, RecordWithRemaindersLikeTheBuffersComesOutAsItself) {
  // A record of every byte value whose narrowed fields are in range and whose
  // texts are full: nothing is left behind any length, so it converts into
  // itself followed by the appended fields.
  Bytes old(kPlayerV16);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const auto& [offset, capacity] : kPlayerTexts) old[offset] = static_cast<std::uint8_t>(capacity);
  old[kPlayerByte2] = kPlayerByte2Max;
  for (std::size_t i = 0; i < kPlayerByteList1Count; ++i) {
    old[kPlayerByteList1 + i] = static_cast<std::uint8_t>(i % (kPlayerByteList1Max + 1));
  }
  old[kPlayerByte13] = kPlayerByte13Max;
  EXPECT_TRUE(SameBytes(Convert(old), Appended(old)));
  EXPECT_EQ(std::memcmp(&OldPlayerRec, old.data(), old.size()), 0) << "the old record is unchanged";
}

TEST_F(PlayerConversion, TextsCarryTheRemaindersOfEarlierRecords) {
  Bytes first(kPlayerV16, 0);
  PutText(first, 0, 5, "Aldri" + std::string(25, 'x'));  // bytes behind the length: not carried
  PutText(first, 1116, 70, std::string(70, 'L'));
  Bytes second(kPlayerV16, 0);
  PutText(second, 0, 2, "Ho");
  PutText(second, 1116, 0, std::string(70, 'y'));
  Convert(first);
  const Bytes converted = Convert(second);

  Bytes expected(kPlayerV16, 0);
  PutText(expected, 0, 2, "Hodri");  // length 2, then the first record's 3rd to 5th
  PutText(expected, 1116, 0, std::string(70, 'L'));
  EXPECT_TRUE(SameBytes(converted, Appended(expected)));
}

TEST_F(PlayerConversion, LengthAboveCapacityTakesTheFieldsOwnBytes) {
  Bytes old(kPlayerV16, 0);
  for (const auto& [offset, capacity] : kPlayerTexts) {
    old[offset] = 255;
    for (std::size_t k = 1; k <= capacity; ++k) old[offset + k] = static_cast<std::uint8_t>('a' + k % 26);
    old[offset + capacity + 1] = 0xEE;  // the next field, not part of the text
  }
  const Bytes converted = Convert(old);
  for (const auto& [offset, capacity] : kPlayerTexts) {
    EXPECT_EQ(converted[offset], capacity) << "text at " << offset;
    EXPECT_EQ(converted[offset + capacity], 'a' + capacity % 26) << "text at " << offset;
  }
}

// A narrowed value: where it stands, its stored byte, and whether it converts.
struct RangeCase {
  const char* name;
  std::size_t offset;
  std::uint8_t value;
  bool converts;
};

class NarrowedFields : public testing::TestWithParam<RangeCase> {};

TEST_P(NarrowedFields, ConvertWithinTheirRangeAndEndTheProgramOutsideIt) {
  Bytes old(kPlayerV16, 0);
  old[GetParam().offset] = GetParam().value;
  if (GetParam().converts) {
    EXPECT_EQ(Convert(old)[GetParam().offset], GetParam().value);
  } else {
    EXPECT_EXIT(Convert(old), testing::ExitedWithCode(201), "");
  }
}

// The last of byteList1, and each narrowed byte's lowest value out of range.
constexpr std::size_t kList1Last = kPlayerByteList1 + kPlayerByteList1Count - 1;
constexpr unsigned kByte2Above = kPlayerByte2Max + 1, kList1Above = kPlayerByteList1Max + 1,
                   kByte13Above = kPlayerByte13Max + 1;

INSTANTIATE_TEST_SUITE_P(
    Bounds, NarrowedFields,
    testing::Values(RangeCase{"byte2_0", kPlayerByte2, 0, true},
                    RangeCase{"byte2_max", kPlayerByte2, kPlayerByte2Max, true},
                    RangeCase{"byte2_aboveMax", kPlayerByte2, kByte2Above, false},
                    RangeCase{"byte2_127", kPlayerByte2, 127, false},
                    RangeCase{"byte2_128", kPlayerByte2, 128, false},
                    RangeCase{"byte2_255", kPlayerByte2, 255, false},
                    RangeCase{"byteList1_1_max", kPlayerByteList1, kPlayerByteList1Max, true},
                    RangeCase{"byteList1_1_aboveMax", kPlayerByteList1, kList1Above, false},
                    RangeCase{"byteList1_8_aboveMax", kPlayerByteList1 + 7, kList1Above, false},
                    RangeCase{"byteList1_15_max", kList1Last, kPlayerByteList1Max, true},
                    RangeCase{"byteList1_15_aboveMax", kList1Last, kList1Above, false},
                    RangeCase{"byteList1_15_200", kList1Last, 200, false},
                    RangeCase{"byte13_max", kPlayerByte13, kPlayerByte13Max, true},
                    RangeCase{"byte13_aboveMax", kPlayerByte13, kByte13Above, false},
                    RangeCase{"byte13_twoAboveMax", kPlayerByte13, kByte13Above + 1, false},
                    RangeCase{"byte13_255", kPlayerByte13, 255, false},
                    // Bytes next to the narrowed ones are not tested.
                    RangeCase{"byte1_255", kPlayerByte2 - 1, 255, true},
                    RangeCase{"byte12_255", kPlayerByte13 - 1, 255, true},
                    RangeCase{"wordList1_end_255", kPlayerByteList1 - 1, 255, true},
                    RangeCase{"byte14_255", 734, 255, true}),
    testing_support::CaseName());

TEST_F(PlayerConversion, EveryGeneratedRecordEndsWithTheAppendedFields) {
  const gamegen::Bytes file = gamegen::PlayerFileV16(50, 9);
  for (std::size_t n = 0; n < 50; ++n) {
    const Bytes old(file.begin() + static_cast<std::ptrdiff_t>(n * kPlayerV16),
                    file.begin() + static_cast<std::ptrdiff_t>((n + 1) * kPlayerV16));
    const Bytes converted = Convert(old);
    EXPECT_EQ(Bytes(converted.begin() + kPlayerV16, converted.end()), Appended({})) << "record " << n;
  }
}

}  // namespace
