#include "king_record.h"

#include <cstring>
#include <string>

#include "io_result.h"
#include "program_end.h"

KingRecV16 OldKingRec;
KingRecV17 NewKingRec;

namespace {

constexpr std::int32_t kFirstSlot = 1;
constexpr std::int32_t kLastSlot = 5;

// Element `slotIndex` of an array declared with the index range 1..5; an
// index outside it is a range error.
template <typename Element>
Element& Slot(Element (&array)[5], std::int32_t slotIndex) {
  if (slotIndex < kFirstSlot || slotIndex > kLastSlot) RunError(dos_code::kRangeError);
  return array[slotIndex - kFirstSlot];
}

}  // namespace

bool CarriesKingV17Values(const std::uint8_t* record) {
  if (record[offsetof(KingRecV17, kingWord1)] != 3 || record[offsetof(KingRecV17, kingWord1) + 1] != 0) {
    return false;
  }
  for (std::size_t k = offsetof(KingRecV17, kingByte7); k < offsetof(KingRecV17, kingTexts); ++k) {
    if (record[k] != 0) return false;
  }
  return true;
}

bool HasKingV16Shape(const std::uint8_t* record) {
  KingRecV16 king;
  std::memcpy(&king, record, sizeof king);
  bool fits = king.kingText.Fits();
  for (const LenText<30>& text : king.kingTexts) fits = fits && text.Fits();
  return fits;
}

// Unlike the player record, whose 122 fields are copied in runs between its
// texts (a table of the texts drives that), the king record's few fields
// are assigned one by one from its typed layout: each text by AssignText of
// its own field, so its capacity comes from its type and needs no table.
void ConvertKingRecord(const KingRecV16& oldRec, KingRecV17& newRec) {
  AssignText(newRec.kingText, oldRec.kingText);
  newRec.kingByte1 = oldRec.kingByte1;
  newRec.kingByte2 = oldRec.kingByte2;
  newRec.kingLong1 = oldRec.kingLong1;
  newRec.kingByte3 = oldRec.kingByte3;
  newRec.kingByte4 = oldRec.kingByte4;
  newRec.kingLong2 = oldRec.kingLong2;
  newRec.kingByte5 = oldRec.kingByte5;
  newRec.kingByte6 = oldRec.kingByte6;

  StoreLe16(newRec.kingWord1, 3);
  newRec.kingByte7 = 0;
  StoreLe16(newRec.kingWord2, 0);

  for (std::int32_t slotIndex = kFirstSlot; slotIndex <= kLastSlot; ++slotIndex) {
    AssignText(Slot(newRec.kingTexts, slotIndex), Slot(oldRec.kingTexts, slotIndex));
    Slot(newRec.kingLongs, slotIndex) = Slot(oldRec.kingLongs, slotIndex);
    Slot(newRec.kingBytesA, slotIndex) = Slot(oldRec.kingBytesA, slotIndex);
    Slot(newRec.kingBytesB, slotIndex) = Slot(oldRec.kingBytesB, slotIndex);
  }

  for (int k = 0; k < 13; ++k) newRec.kingTail[k] = oldRec.kingTail[k];
}
