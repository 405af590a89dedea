// Which layout a file holds, judged so that no file is ever converted twice,
// also weeks after its conversion when the game has written it since, and
// no old file is taken for a converted one. The size decides first: a whole
// number of new records and not of old ones can only be a converted file
// (or an old one with a torn end); a whole number of old records and not of
// new ones (or of neither) is converted as an old file. Where the size fits
// both layouts, evidence both ways decides: every record read in the new
// layout carries the values the conversion writes, and every record read
// in the old layout has the shape an old record has (its texts within their
// capacities, and so on). A file that cannot be read counts as old (its
// conversion then meets the failure as usual).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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
  kOld,           // to be converted
  kConverted,     // converted, every record with the conversion's values: left as it is
  kChangedSince,  // whole new records and not old ones, changed since (the game wrote it): left
  kUncertain,     // fits both layouts, and the evidence does not tell: left
};

FileLayout JudgeLayout(std::string_view dosPath, const Layouts& layouts);

// True when the file holds at least one record of `recordSize` bytes, a
// whole number of them, and every one carries the conversion's fixed values:
// a whole converted file.
bool HoldsOnlyNewRecords(std::string_view dosPath, std::size_t recordSize,
                         FixedValuesTest carriesFixedValues);
