// The layout judgement as a table: the evidence both ways, the size deciding
// only between the layouts the evidence allows; and the evidence gathered
// the same from a file's bytes in pieces of any size.
#include "new_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "named_case.h"

namespace {

// Records of 4 (old) and 6 (new) bytes: a new record carries 0xAA in its
// first byte, an old one has the shape of an old record when its first byte
// is below 0x80.
constexpr std::size_t kOld = 4, kNew = 6;
// First bytes from 0x80 up other than 0xAA satisfy neither predicate. Byte 0 starts both the first
// old and the first new record, and no value of it satisfies both, so the table below sets the two
// flags by hand to reach that combination.
bool IsNew(const std::uint8_t* record) { return record[0] == 0xAA; }
bool IsOld(const std::uint8_t* record) { return record[0] < 0x80; }
// The sizes go old first, the predicates new first. Both predicates have the same signature, so
// swapping them would still compile.
constexpr Layouts kLayouts{kOld, kNew, IsNew, IsOld};

struct JudgementCase {
  std::string name;
  std::uint64_t size;
  bool newValues, oldShape;
  FileLayout expected;
};

class Judgement : public testing::TestWithParam<JudgementCase> {};

TEST_P(Judgement, FollowsTheEvidenceAndThenTheSize) {
  const JudgementCase& c = GetParam();
  EXPECT_EQ(JudgeLayout(LayoutEvidence{c.size, c.newValues, c.oldShape}, kLayouts), c.expected);
}

// With one flag set, the flag picks the layout and the size at most tells of a tail: 13 leaves 1
// byte after records of 6, 16 leaves 4. With both set, a size that fits one layout alone decides,
// so 18 is converted and 16 old, while 12 and 13 stay uncertain. With neither, 18 means changed
// since, 12 is uncertain, and 16 and 13 count as old.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Judgement,
    testing::Values(
        // Sizes: 12 fits both, 18 new only, 16 old only, 13 neither.
        JudgementCase{"AnEmptyFileIsConvertedAsOld", 0, false, true, FileLayout::kOld},
        JudgementCase{"NewValuesOnlyAtANewSize", 18, true, false, FileLayout::kConverted},
        JudgementCase{"NewValuesOnlyAtBothSizes", 12, true, false, FileLayout::kConverted},
        JudgementCase{"NewValuesOnlyWithBytesBehind", 13, true, false, FileLayout::kConvertedWithTail},
        JudgementCase{"NewValuesOnlyAtAnOldSize", 16, true, false, FileLayout::kConvertedWithTail},
        JudgementCase{"OldShapeOnlyAtANewSize", 18, false, true, FileLayout::kOld},
        JudgementCase{"OldShapeOnlyWithBytesBehind", 13, false, true, FileLayout::kOld},
        JudgementCase{"BothAtANewSize", 18, true, true, FileLayout::kConverted},
        JudgementCase{"BothAtAnOldSize", 16, true, true, FileLayout::kOld},
        JudgementCase{"BothAtBothSizes", 12, true, true, FileLayout::kUncertain},
        JudgementCase{"BothAtNeitherSize", 13, true, true, FileLayout::kUncertain},
        JudgementCase{"NeitherAtANewSize", 18, false, false, FileLayout::kChangedSince},
        JudgementCase{"NeitherAtBothSizes", 12, false, false, FileLayout::kUncertain},
        JudgementCase{"NeitherAtAnOldSize", 16, false, false, FileLayout::kOld},
        JudgementCase{"NeitherAtNeitherSize", 13, false, false, FileLayout::kOld}),
    testing_support::CaseName());

// The evidence of the whole file at once.
LayoutEvidence Whole(const std::vector<std::uint8_t>& bytes, std::vector<std::uint64_t>& oldRecords) {
  EvidenceScan scan(kLayouts);
  scan.Take(bytes.data(), bytes.size(),
            [&](std::uint64_t number, const std::uint8_t*) { oldRecords.push_back(number); });
  return scan.evidence();
}

TEST(EvidenceScan, IsTheSameInPiecesOfAnySize) {
  // The fixed seed gives the same files and pieces on each run, so a round number in a failure can
  // be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // From 0 to 39 bytes, which takes in empty files and files that end inside a record.
    std::vector<std::uint8_t> bytes(random() % 40);
    // Evenly spread bytes would be 0xAA about once in 256; forcing a third of them makes new
    // values turn up in short files.
    for (std::uint8_t& byte : bytes) byte = random() % 3 == 0 ? 0xAA : static_cast<std::uint8_t>(random());
    std::vector<std::uint64_t> wholeRecords, pieceRecords;
    const LayoutEvidence whole = Whole(bytes, wholeRecords);
    EvidenceScan scan(kLayouts);
    for (std::size_t at = 0; at < bytes.size();) {
      // Pieces of 1 to 7 bytes are shorter than, equal to and longer than both record sizes, so
      // records get split across calls.
      const std::size_t piece = std::min<std::size_t>(1 + random() % 7, bytes.size() - at);
      scan.Take(bytes.data() + at, piece, [&](std::uint64_t number, const std::uint8_t* record) {
        pieceRecords.push_back(number);
        // Numbers start at 1, so record 3 is bytes 8 to 11. The callback must see all four bytes
        // together even when they came in different pieces.
        EXPECT_EQ(
            std::vector<std::uint8_t>(record, record + kOld),
            std::vector<std::uint8_t>(bytes.begin() + (number - 1) * kOld, bytes.begin() + number * kOld));
      });
      at += piece;
    }
    const LayoutEvidence pieces = scan.evidence();
    EXPECT_EQ(pieces.size, whole.size);
    EXPECT_EQ(pieces.newValues, whole.newValues) << "round " << round;
    EXPECT_EQ(pieces.oldShape, whole.oldShape) << "round " << round;
    EXPECT_EQ(pieceRecords, wholeRecords);
    // A cut last record is not reported: 39 bytes give 9 records.
    EXPECT_EQ(wholeRecords.size(), bytes.size() / kOld);
  }
}

TEST(EvidenceScan, NeedsAWholeNewRecordForTheNewValues) {
  // Gathers the numbers of all five scans and is not checked; it only fills the parameter Whole
  // needs.
  std::vector<std::uint64_t> records;
  EXPECT_FALSE(Whole({0xAA, 0, 0, 0, 0}, records).newValues) << "no whole new record";
  EXPECT_TRUE(Whole({0xAA, 0, 0, 0, 0, 0, 1}, records).newValues) << "the byte behind it is no record";
  EXPECT_FALSE(Whole({0xAA, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, records).newValues) << "the second lacks it";
  EXPECT_FALSE(Whole({0x90, 0, 0, 0}, records).oldShape);
  EXPECT_TRUE(Whole({0x10, 0, 0, 0, 0x90}, records).oldShape) << "the byte behind is no record";
}

}  // namespace
