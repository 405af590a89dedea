#include "player_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

#include "io_result.h"
#include "program_end.h"

PlayerRecV16 OldPlayerRec;
PlayerRecV17 NewPlayerRec;

namespace {

// The narrowed fields: named as the record structure spells them, `count`
// bytes from `offset` (the elements of an array, else one), each read as a
// signed 8-bit value that must lie in 0..upper.
struct NarrowedField {
  const char* name;
  bool array;
  std::size_t offset;
  std::size_t count;
  int upper;
};

#define NARROWED(field, upper)                                                               \
  NarrowedField {                                                                            \
#field, std::is_array_v < decltype(PlayerFields::field)>, offsetof(PlayerFields, field), \
        sizeof(PlayerFields::field), upper                                                   \
  }
constexpr NarrowedField kNarrowed[] = {NARROWED(byte2, 9), NARROWED(byteList1, 14), NARROWED(byte13, 10)};
#undef NARROWED

// Whether every narrowed value of a record lies in its range: the quick look
// before any naming. As a byte, a negative value is above every bound.
bool NarrowedValuesFit(const std::uint8_t* bytes) {
  bool fit = true;
  for (const NarrowedField& field : kNarrowed) {
    for (std::size_t k = field.offset; k < field.offset + field.count; ++k) {
      fit = fit && bytes[k] <= field.upper;
    }
  }
  return fit;
}

// The fault of the value at `offset`, inside `field`, named as the layout
// numbers its elements (from 1).
RangeFault NamedFault(const NarrowedField& field, std::size_t offset, int value) {
  const std::string name =
      field.array ? std::string(field.name) + "[" + std::to_string(offset - field.offset + 1) + "]"
                  : field.name;
  return RangeFault{offset, value, field.upper, name};
}

// Calls `take(field, offset, value)` with each narrowed value outside its
// range, in offset order, until it returns false; a fault is named only
// where `take` asks for it (NamedFault), so counting them costs no text.
template <typename Take>
void VisitRangeFaults(const std::uint8_t* bytes, Take take) {
  if (NarrowedValuesFit(bytes)) return;
  for (const NarrowedField& field : kNarrowed) {
    for (std::size_t k = field.offset; k < field.offset + field.count; ++k) {
      // The old layout holds these values as signed bytes.
      const int value = static_cast<std::int8_t>(bytes[k]);  // NOLINT(bugprone-signed-char-misuse)
      if (value >= 0 && value <= field.upper) continue;
      if (!take(field, k, value)) return;
    }
  }
}

// Every field that is not a text is copied byte for byte; a text takes only
// its length byte and characters, so the bytes behind them stay as the
// buffer has them. Texts of the record in ascending offset order, each with
// the capacity of its type:
struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

template <std::size_t N>
constexpr std::size_t CapacityOf(const LenText<N>*) {
  return N;
}
#define PLAYER_TEXT(field)                                                                          \
  TextField {                                                                                       \
    offsetof(PlayerFields, field), CapacityOf(static_cast<decltype(PlayerFields::field)*>(nullptr)) \
  }
#define PLAYER_TEXT_LIST(list, i)                                                             \
  TextField {                                                                                 \
    offsetof(PlayerFields, list) + sizeof(PlayerFields::list[0]) * (i),                       \
        CapacityOf(static_cast<std::remove_extent_t<decltype(PlayerFields::list)>*>(nullptr)) \
  }

constexpr TextField kTexts[] = {
    PLAYER_TEXT(text1),
    PLAYER_TEXT(text2),
    PLAYER_TEXT(text3),
    PLAYER_TEXT(text4),
    PLAYER_TEXT_LIST(textList1, 0),
    PLAYER_TEXT_LIST(textList1, 1),
    PLAYER_TEXT_LIST(textList1, 2),
    PLAYER_TEXT_LIST(textList1, 3),
    PLAYER_TEXT_LIST(textList1, 4),
    PLAYER_TEXT_LIST(textList1, 5),
    PLAYER_TEXT_LIST(textList2, 0),
    PLAYER_TEXT_LIST(textList2, 1),
    PLAYER_TEXT_LIST(textList2, 2),
    PLAYER_TEXT_LIST(textList2, 3),
    PLAYER_TEXT(text5),
    PLAYER_TEXT(text6),
};
#undef PLAYER_TEXT
#undef PLAYER_TEXT_LIST

// The table covers every text of the record: the single texts and every
// element of both lists, in order and without overlap.
constexpr std::size_t kTextCount =
    6 + std::extent_v<decltype(PlayerFields::textList1)> + std::extent_v<decltype(PlayerFields::textList2)>;
static_assert(std::size(kTexts) == kTextCount);
constexpr bool InOrderWithoutOverlap() {
  for (std::size_t i = 1; i < std::size(kTexts); ++i) {
    if (kTexts[i - 1].offset + 1 + kTexts[i - 1].capacity > kTexts[i].offset) return false;
  }
  return kTexts[std::size(kTexts) - 1].offset + 1 + kTexts[std::size(kTexts) - 1].capacity <=
         sizeof(PlayerFields);
}
static_assert(InOrderWithoutOverlap());

// The first `n` bytes (at most 255) of `source` into `target`, in a few
// moves of whole words (that may overlap) instead of a call: a text's
// characters, the only copy of a length the compiler cannot know.
inline void CopyCharacters(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(target + i, source + i, 16);
    std::memcpy(target + n - 16, source + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(target, source, 8);
    std::memcpy(target + n - 8, source + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(target, source, 4);
    std::memcpy(target + n - 4, source + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) target[i] = source[i];
  }
}

// The bytes from the end of text I - 1 (the record's start for the first)
// to text I, then text I's length and characters; the last text also takes
// the bytes up to the end of the fields.
template <std::size_t I>
inline void CopyUpToText(const std::uint8_t* source, std::uint8_t* target) {
  constexpr std::size_t kFrom = I == 0 ? 0 : kTexts[I - 1].offset + 1 + kTexts[I - 1].capacity;
  constexpr TextField kText = kTexts[I];
  std::memcpy(target + kFrom, source + kFrom, kText.offset - kFrom);
  const std::size_t length = std::min<std::size_t>(source[kText.offset], kText.capacity);
  target[kText.offset] = static_cast<std::uint8_t>(length);
  CopyCharacters(target + kText.offset + 1, source + kText.offset + 1, length);
  if constexpr (I + 1 == std::size(kTexts)) {
    constexpr std::size_t kEnd = kText.offset + 1 + kText.capacity;
    std::memcpy(target + kEnd, source + kEnd, sizeof(PlayerFields) - kEnd);
  }
}

// The whole of the fields, text by text, with sizes the compiler knows.
template <std::size_t... I>
void CopyFields(const std::uint8_t* source, std::uint8_t* target, std::index_sequence<I...>) {
  (CopyUpToText<I>(source, target), ...);
}

// The fields that 0.17 appends to every record, and the values the
// conversion gives them: the one place that states them, for the
// conversion and for the recognition of a converted record alike.
void AppendValues(PlayerRecV17& record) {
  StoreLe32(record.long32, 0);
  record.byte28 = 10;
  record.byte29 = 2;
  record.byte30 = 0;
}

}  // namespace

bool CarriesPlayerV17Values(const std::uint8_t* record) {
  PlayerRecV17 appended{};
  AppendValues(appended);
  // The appended fields run from long32, the first of them, to the record's end.
  constexpr std::size_t kAt = offsetof(PlayerRecV17, long32);
  return std::memcmp(record + kAt, reinterpret_cast<const std::uint8_t*>(&appended) + kAt,
                     sizeof(PlayerRecV17) - kAt) == 0;
}

bool HasPlayerV16Shape(const std::uint8_t* record) {
  for (const TextField& text : kTexts) {
    if (record[text.offset] > text.capacity) return false;
  }
  return true;
}

bool FindRangeFault(const PlayerRecV16& oldRec, RangeFault& fault) {
  bool found = false;
  VisitRangeFaults(reinterpret_cast<const std::uint8_t*>(&oldRec),
                   [&](const NarrowedField& field, std::size_t offset, int value) {
                     fault = NamedFault(field, offset, value);
                     found = true;
                     return false;
                   });
  return found;
}

std::string RangeFaultText(const RangeFault& fault) {
  return "field " + fault.field + ", the byte at offset " + std::to_string(fault.offset) + ", holds " +
         std::to_string(fault.value) + ", which 0.17 does not allow (0 to " + std::to_string(fault.upper) +
         ")";
}

void EndWithRangeFault(std::string_view context, const RangeFault& fault) {
  RunError(dos_code::kRangeError, std::string(context) + RangeFaultText(fault));
}

void ConvertPlayerRecord(const PlayerRecV16& oldRec, PlayerRecV17& newRec) {
  const PlayerFields& from = oldRec.fields;
  if (RangeFault fault; FindRangeFault(oldRec, fault)) EndWithRangeFault(WorkContext(), fault);

  CopyFields(reinterpret_cast<const std::uint8_t*>(&from), reinterpret_cast<std::uint8_t*>(&newRec.fields),
             std::make_index_sequence<std::size(kTexts)>());
  AppendValues(newRec);
}

std::size_t RangeFaultTexts(const std::uint8_t* record, std::size_t named, std::vector<std::string>& texts) {
  std::size_t count = 0;
  VisitRangeFaults(record, [&](const NarrowedField& field, std::size_t offset, int value) {
    if (count++ < named) texts.push_back(RangeFaultText(NamedFault(field, offset, value)));
    return true;
  });
  return count;
}
