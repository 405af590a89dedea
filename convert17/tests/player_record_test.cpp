// The player record conversion against bytes made by hand from the record
// tables: the narrowed ranges, the appended fields and the text remainders.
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
using reference::kPlayerTexts;
using reference::kPlayerV16;
using reference::PutText;

const Bytes kAppended = {0x00, 0x00, 0x00, 0x00, 0x0A, 0x02, 0x00};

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
  Bytes expected(kPlayerV16, 0);
  expected.insert(expected.end(), kAppended.begin(), kAppended.end());
  EXPECT_EQ(Convert(Bytes(kPlayerV16, 0)), expected);
}

TEST_F(PlayerConversion, RecordWithRemaindersLikeTheBuffersComesOutAsItself) {
  // A record of every byte value whose narrowed fields are in range and whose
  // texts are full: nothing is left behind any length, so it converts into
  // itself followed by the appended fields.
  Bytes old(kPlayerV16);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const auto& [offset, capacity] : kPlayerTexts) old[offset] = static_cast<std::uint8_t>(capacity);
  old[63] = 9;
  for (std::size_t i = 287; i < 302; ++i) old[i] = static_cast<std::uint8_t>(i % 15);
  old[729] = 10;
  Bytes expected = old;
  expected.insert(expected.end(), kAppended.begin(), kAppended.end());
  EXPECT_EQ(Convert(old), expected);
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
  expected.insert(expected.end(), kAppended.begin(), kAppended.end());
  EXPECT_EQ(converted, expected);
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

INSTANTIATE_TEST_SUITE_P(
    Bounds, NarrowedFields,
    testing::Values(RangeCase{"byte2_0", 63, 0, true}, RangeCase{"byte2_9", 63, 9, true},
                    RangeCase{"byte2_10", 63, 10, false}, RangeCase{"byte2_127", 63, 127, false},
                    RangeCase{"byte2_128", 63, 128, false}, RangeCase{"byte2_255", 63, 255, false},
                    RangeCase{"byteList1_1_14", 287, 14, true}, RangeCase{"byteList1_1_15", 287, 15, false},
                    RangeCase{"byteList1_8_15", 294, 15, false}, RangeCase{"byteList1_15_14", 301, 14, true},
                    RangeCase{"byteList1_15_15", 301, 15, false},
                    RangeCase{"byteList1_15_200", 301, 200, false}, RangeCase{"byte13_10", 729, 10, true},
                    RangeCase{"byte13_11", 729, 11, false}, RangeCase{"byte13_12", 729, 12, false},
                    RangeCase{"byte13_255", 729, 255, false},
                    // Bytes next to the narrowed ones are not tested.
                    RangeCase{"byte1_255", 62, 255, true}, RangeCase{"byte12_255", 728, 255, true},
                    RangeCase{"wordList1_end_255", 286, 255, true}, RangeCase{"byte14_255", 734, 255, true}),
    testing_support::CaseName());

TEST_F(PlayerConversion, EveryGeneratedRecordEndsWithTheAppendedFields) {
  const gamegen::Bytes file = gamegen::PlayerFileV16(50, 9);
  for (std::size_t n = 0; n < 50; ++n) {
    const Bytes old(file.begin() + n * kPlayerV16, file.begin() + (n + 1) * kPlayerV16);
    const Bytes converted = Convert(old);
    EXPECT_EQ(Bytes(converted.begin() + kPlayerV16, converted.end()), kAppended) << "record " << n;
  }
}

}  // namespace
