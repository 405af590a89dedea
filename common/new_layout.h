// Which layout a file holds, judged by its records so that no file is ever
// converted twice (also with bytes behind its records, also weeks after its
// conversion when the game has written it since) and no old file is taken
// for a converted one, whatever its size.
//
// The evidence both ways is read from every record: every whole record read
// in the new layout carries the values the conversion writes, and every
// whole record read in the old layout has the shape an old record has (its
// texts within their capacities). The size decides only between the layouts
// that the evidence allows. Where the evidence allows neither, the size
// decides what it can: a whole number of new records and not of old ones is
// a converted file that the game has written since (left as it is), a size
// that fits both cannot be told (left as it is), and any other size is an
// old file, converted as it always was.
#pragma once

#include <cstddef>
#include <cstdint>

// True when one record (of the test's layout) passes the test.
using RecordTest = bool (*)(const std::uint8_t* record);
using FixedValuesTest = RecordTest;

struct Layouts {
  std::size_t oldSize;  // record sizes
  std::size_t newSize;
  RecordTest isNew;  // carries the conversion's fixed values
  RecordTest isOld;  // has the shape of an old record
};

enum class FileLayout {
  kOld,                // to be converted
  kConverted,          // converted, every record with the conversion's values: left as it is
  kConvertedWithTail,  // the same, with bytes behind its records that make no whole one: left
  kChangedSince,       // whole new records and not old ones, changed since (the game wrote it): left
  kUncertain,          // the evidence does not tell: left
};

// What the records of a file say.
struct LayoutEvidence {
  std::uint64_t size = 0;
  bool newValues = false;  // at least one whole new record, and every one carries the fixed values
  bool oldShape = false;   // every whole old record has an old record's shape
};

FileLayout JudgeLayout(const LayoutEvidence& evidence, const Layouts& layouts);

// Gathers the evidence from a file's bytes as they are read, in order, in
// pieces of any size.
class EvidenceScan {
 public:
  explicit EvidenceScan(const Layouts& layouts);
  // Hands on the bytes that follow those handed on before; `oldRecord` is
  // called with each whole old record, numbered from 1.
  template <typename OldRecordVisit>
  void Take(const std::uint8_t* bytes, std::size_t size, OldRecordVisit&& oldRecord) {
    TakeNew(bytes, size);
    TakeOld(bytes, size,
            [&](std::uint64_t number, const std::uint8_t* record) { oldRecord(number, record); });
  }
  LayoutEvidence evidence() const;
  // Whether every whole new record so far carries the fixed values.
  bool newValuesHold() const { return newValues_; }

 private:
  void TakeNew(const std::uint8_t* bytes, std::size_t size);
  template <typename Visit>
  void TakeOld(const std::uint8_t* bytes, std::size_t size, Visit&& visit);

  Layouts layouts_;
  std::uint64_t size_ = 0;
  bool newValues_ = true;
  bool oldShape_ = true;
  std::uint64_t oldRecords_ = 0;
  // The start of a record cut by the end of the last piece, per layout; no
  // record of an upgrade is larger.
  static constexpr std::size_t kLargestRecord = 2048;
  std::uint8_t newPart_[kLargestRecord];
  std::size_t newPartSize_ = 0;
  std::uint8_t oldPart_[kLargestRecord];
  std::size_t oldPartSize_ = 0;
};

template <typename Visit>
void EvidenceScan::TakeOld(const std::uint8_t* bytes, std::size_t size, Visit&& visit) {
  const std::size_t record = layouts_.oldSize;
  const auto one = [&](const std::uint8_t* whole) {
    ++oldRecords_;
    if (oldShape_ && !layouts_.isOld(whole)) oldShape_ = false;
    visit(oldRecords_, whole);
  };
  std::size_t at = 0;
  if (oldPartSize_ > 0) {
    const std::size_t wanted = record - oldPartSize_;
    const std::size_t taken = wanted < size ? wanted : size;
    for (std::size_t k = 0; k < taken; ++k) oldPart_[oldPartSize_ + k] = bytes[k];
    oldPartSize_ += taken;
    at = taken;
    if (oldPartSize_ < record) return;
    one(oldPart_);
    oldPartSize_ = 0;
  }
  for (; at + record <= size; at += record) one(bytes + at);
  for (; at < size; ++at) oldPart_[oldPartSize_++] = bytes[at];
}
