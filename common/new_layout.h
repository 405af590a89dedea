// Whether a file already holds records of the new layout that a program
// writes, judged only on firm evidence so that no old file is ever taken for
// a converted one: it holds at least one record, its size is a whole number
// of new records, and every record carries the fixed values that the
// conversion writes. A file that cannot be read counts as not converted
// (its conversion then meets the failure as usual).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// True when one record of the new layout carries the conversion's fixed
// values.
using FixedValuesTest = bool (*)(const std::uint8_t* record);

bool HoldsOnlyNewRecords(std::string_view dosPath, std::size_t recordSize,
                         FixedValuesTest carriesFixedValues);
