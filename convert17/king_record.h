// The king record of "DATA\KING.DAT" in the layouts of releases 0.16 and
// 0.17, and the conversion of one record.
//
// Release 0.17 keeps the first 45 bytes in place, drops the three bytes at
// 45 to 47, puts 20 bytes of new fields at 45 to 64, and moves everything
// from offset 48 of the old layout 17 bytes further, to offset 65.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "len_text.h"
#include "record_integers.h"

// Release 0.16, 246 bytes.
struct KingRecV16 {
  LenText<30> kingText;         //   0
  std::uint8_t kingByte1;       //  31
  std::uint8_t kingByte2;       //  32
  Le32 kingLong1;               //  33
  std::uint8_t kingByte3;       //  37
  std::uint8_t kingByte4;       //  38
  Le32 kingLong2;               //  39
  std::uint8_t kingByte5;       //  43
  std::uint8_t kingByte6;       //  44
  std::uint8_t kingDropped[3];  //  45  not read
  LenText<30> kingTexts[5];     //  48
  Le32 kingLongs[5];            // 203
  std::uint8_t kingBytesA[5];   // 223
  std::uint8_t kingBytesB[5];   // 228
  std::uint8_t kingTail[13];    // 233  kingTail1 to kingTail13
};

// Release 0.17, 263 bytes.
struct KingRecV17 {
  LenText<30> kingText;        //   0
  std::uint8_t kingByte1;      //  31
  std::uint8_t kingByte2;      //  32
  Le32 kingLong1;              //  33
  std::uint8_t kingByte3;      //  37
  std::uint8_t kingByte4;      //  38
  Le32 kingLong2;              //  39
  std::uint8_t kingByte5;      //  43
  std::uint8_t kingByte6;      //  44
  Le16 kingWord1;              //  45  3
  std::uint8_t kingByte7;      //  47  0
  std::uint8_t kingBlock[15];  //  48  never written, so 0
  Le16 kingWord2;              //  63  0
  LenText<30> kingTexts[5];    //  65
  Le32 kingLongs[5];           // 220
  std::uint8_t kingBytesA[5];  // 240
  std::uint8_t kingBytesB[5];  // 245
  std::uint8_t kingTail[13];   // 250  kingTail1 to kingTail13
};

static_assert(offsetof(KingRecV16, kingByte1) == 31);
static_assert(offsetof(KingRecV16, kingByte2) == 32);
static_assert(offsetof(KingRecV16, kingLong1) == 33);
static_assert(offsetof(KingRecV16, kingByte3) == 37);
static_assert(offsetof(KingRecV16, kingByte4) == 38);
static_assert(offsetof(KingRecV16, kingLong2) == 39);
static_assert(offsetof(KingRecV16, kingByte5) == 43);
static_assert(offsetof(KingRecV16, kingByte6) == 44);
static_assert(offsetof(KingRecV16, kingDropped) == 45);
static_assert(offsetof(KingRecV16, kingTexts) == 48);
static_assert(offsetof(KingRecV16, kingLongs) == 203);
static_assert(offsetof(KingRecV16, kingBytesA) == 223);
static_assert(offsetof(KingRecV16, kingBytesB) == 228);
static_assert(offsetof(KingRecV16, kingTail) == 233);
static_assert(sizeof(KingRecV16) == 246);

static_assert(offsetof(KingRecV17, kingByte6) == 44);
static_assert(offsetof(KingRecV17, kingWord1) == 45);
static_assert(offsetof(KingRecV17, kingByte7) == 47);
static_assert(offsetof(KingRecV17, kingBlock) == 48);
static_assert(offsetof(KingRecV17, kingWord2) == 63);
static_assert(offsetof(KingRecV17, kingTexts) == 65);
static_assert(offsetof(KingRecV17, kingLongs) == 220);
static_assert(offsetof(KingRecV17, kingBytesA) == 240);
static_assert(offsetof(KingRecV17, kingBytesB) == 245);
static_assert(offsetof(KingRecV17, kingTail) == 250);
static_assert(sizeof(KingRecV17) == 263);

// The record just read and the record being built: zero at program start and
// never cleared.
extern KingRecV16 OldKingRec;
extern KingRecV17 NewKingRec;

// True when a record of the 0.17 layout carries what the conversion writes
// into every record: kingWord1 3, then kingByte7, kingBlock and kingWord2 0.
bool CarriesKingV17Values(const std::uint8_t* record);

// True when a record read in the 0.16 layout has an old record's shape: every
// text within its capacity.
bool HasKingV16Shape(const std::uint8_t* record);

// Writes the 0.17 form of `oldRec` into `newRec`. Tests no value and cannot
// fail.
void ConvertKingRecord(const KingRecV16& oldRec, KingRecV17& newRec);

// The most king records 0.17 allows: its count is a 16-bit signed number.
inline constexpr std::int64_t kMostKingRecords = 32767;
