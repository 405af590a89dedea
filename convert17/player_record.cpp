#include "player_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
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

// Calls `take` with each narrowed value outside its range, in offset order,
// until it returns false.
template <typename Take>
void VisitRangeFaults(const PlayerRecV16& oldRec, Take take) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&oldRec.fields);
  for (const NarrowedField& field : kNarrowed) {
    for (std::size_t k = field.offset; k < field.offset + field.count; ++k) {
      const int value = static_cast<std::int8_t>(bytes[k]);
      if (value >= 0 && value <= field.upper) continue;
      // Array elements are numbered from 1, as the layout numbers them.
      const std::string name =
          field.array ? std::string(field.name) + "[" + std::to_string(k - field.offset + 1) + "]"
                      : field.name;
      if (!take(RangeFault{k, value, field.upper, name})) return;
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
  constexpr std::size_t kAt = offsetof(PlayerRecV17, long32);
  static_assert(sizeof(PlayerRecV17) - kAt == 7, "the appended fields are the record's last seven bytes");
  return std::memcmp(record + kAt, reinterpret_cast<const std::uint8_t*>(&appended) + kAt,
                     sizeof(PlayerRecV17) - kAt) == 0;
}

bool HasPlayerV16Shape(const std::uint8_t* record) {
  for (const TextField& text : kTexts) {
    if (record[text.offset] > text.capacity) return false;
  }
  PlayerRecV16 player;
  std::memcpy(&player, record, sizeof player);
  RangeFault fault;
  return !FindRangeFault(player, fault);
}

bool FindRangeFault(const PlayerRecV16& oldRec, RangeFault& fault) {
  bool found = false;
  VisitRangeFaults(oldRec, [&](const RangeFault& first) {
    fault = first;
    found = true;
    return false;
  });
  return found;
}

std::vector<RangeFault> RangeFaults(const PlayerRecV16& oldRec) {
  std::vector<RangeFault> faults;
  VisitRangeFaults(oldRec, [&](const RangeFault& fault) {
    faults.push_back(fault);
    return true;
  });
  return faults;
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

  const auto* source = reinterpret_cast<const std::uint8_t*>(&from);
  auto* target = reinterpret_cast<std::uint8_t*>(&newRec.fields);
  std::size_t at = 0;
  for (const TextField& text : kTexts) {
    std::memcpy(target + at, source + at, text.offset - at);
    const std::size_t length = std::min<std::size_t>(source[text.offset], text.capacity);
    target[text.offset] = static_cast<std::uint8_t>(length);
    std::memcpy(target + text.offset + 1, source + text.offset + 1, length);
    at = text.offset + 1 + text.capacity;
  }
  std::memcpy(target + at, source + at, sizeof(PlayerFields) - at);

  AppendValues(newRec);
}
