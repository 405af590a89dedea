#include "new_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

FileLayout JudgeLayout(const LayoutEvidence& evidence, const Layouts& layouts) {
  const std::uint64_t size = evidence.size;
  if (size == 0) return FileLayout::kOld;  // nothing to tell: its conversion is empty too
  const bool newFits = size % layouts.newSize == 0;
  const bool oldFits = size % layouts.oldSize == 0;
  const bool newValues = evidence.newValues, oldShape = evidence.oldShape;
  if (newValues && !oldShape) return newFits ? FileLayout::kConverted : FileLayout::kConvertedWithTail;
  if (oldShape && !newValues) return FileLayout::kOld;
  if (newValues && oldShape) {
    // Both layouts fit the records: the size decides, where it can.
    if (newFits && !oldFits) return FileLayout::kConverted;
    if (oldFits && !newFits) return FileLayout::kOld;
    return FileLayout::kUncertain;
  }
  // Neither: a file of the new size is one the game has changed since; an
  // old file with texts longer than their fields is converted as it always was.
  if (newFits && !oldFits) return FileLayout::kChangedSince;
  if (newFits && oldFits) return FileLayout::kUncertain;
  return FileLayout::kOld;
}

EvidenceScan::EvidenceScan(const Layouts& layouts) : layouts_(layouts) {
  // A table row with a larger record is a fault of the program.
  if (layouts.oldSize > kLargestRecord || layouts.newSize > kLargestRecord) std::abort();
}

void EvidenceScan::TakeNew(const std::uint8_t* bytes, std::size_t size) {
  size_ += size;
  if (!newValues_ || size == 0) return;  // one record without them decides
  const std::size_t record = layouts_.newSize;
  std::size_t at = 0;
  if (newPartSize_ > 0) {
    const std::size_t taken = std::min(record - newPartSize_, size);
    std::memcpy(newPart_ + newPartSize_, bytes, taken);
    newPartSize_ += taken;
    at = taken;
    if (newPartSize_ < record) return;
    newValues_ = layouts_.isNew(newPart_);
    newPartSize_ = 0;
  }
  for (; newValues_ && at + record <= size; at += record) newValues_ = layouts_.isNew(bytes + at);
  if (!newValues_) return;
  std::memcpy(newPart_, bytes + at, size - at);
  newPartSize_ = size - at;
}

LayoutEvidence EvidenceScan::evidence() const {
  return LayoutEvidence{size_, newValues_ && size_ >= layouts_.newSize, oldShape_};
}
