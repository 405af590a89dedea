// The player record of "DATA\USERS.DAT" and "DATA\NPCS.DAT" in the layouts
// of releases 0.16 and 0.17, and the conversion of one record.
//
// Release 0.17 keeps every field of 0.16 at its offset and size, narrows
// byte2, the elements of byteList1 and byte13 to small ranges, and appends
// four fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "len_text.h"
#include "record_integers.h"

struct BytePair {
  std::uint8_t first;
  std::uint8_t second;
};

// The 122 fields that both releases share, 1306 bytes. The three narrowed
// fields hold a signed 8-bit value in 0.16 and 0..9, 0..14, 0..10 in 0.17.
struct PlayerFields {
  LenText<30> text1;                                                            //    0
  LenText<30> text2;                                                            //   31
  std::uint8_t byte1;                                                           //   62
  std::uint8_t byte2;                                                           //   63  narrowed: 0..9
  Le16 word1;                                                                   //   64
  Le32 long1, long2, long3, long4, long5, long6, long7;                         // 66 to 90
  Le16 word2;                                                                   //   94
  Le32 long8, long9, long10;                                                    //   96, 100, 104
  std::uint8_t byte3;                                                           //  108
  Le32 long11, long12;                                                          //  109, 113
  Le16 word3, word4, word5, word6;                                              // 117 to 123
  std::uint8_t byte4;                                                           //  125
  Le16 word7;                                                                   //  126
  LenText<40> text3;                                                            //  128
  LenText<20> text4;                                                            //  169
  Le16 word8, word9;                                                            //  190, 192
  std::uint8_t byte5;                                                           //  194
  Le16 word10, word11, word12;                                                  // 195 to 199
  std::uint8_t byte6;                                                           //  201
  Le16 word13, word14, word15, word16, word17, word18;                          // 202 to 212
  Le32 long13, long14, long15, long16, long17, long18, long19, long20, long21;  // 214 to 246
  std::uint8_t byte7, byte8, byte9, byte10, byte11;                             // 250 to 254
  Le16 word19;                                                                  //  255
  Le16 wordList1[15];                                                           //  257
  std::uint8_t byteList1[15];                                                   // 287  narrowed: each 0..14
  LenText<70> textList1[6];                                                     //  302
  std::uint8_t byte12;                                                          //  728
  std::uint8_t byte13;                                                          //  729  narrowed: 0..10
  Le16 word20, word21;                                                          //  730, 732
  std::uint8_t byte14;                                                          //  734
  Le16 word22, word23, word24, word25;                                          // 735 to 741
  LenText<70> textList2[4];                                                     //  743
  Le16 word26;                                                                  // 1027
  BytePair pairList[12];                                                        // 1029
  Le16 wordList2[14];                                                           // 1053
  Le16 word27, word28, word29, word30, word31, word32, word33, word34, word35, word36, word37, word38, word39,
      word40, word41, word42, word43;                   // 1081 to 1113
  std::uint8_t byte15;                                  // 1115
  LenText<70> text5;                                    // 1116
  Le16 word44;                                          // 1187
  std::uint8_t byte16;                                  // 1189
  Le32 long22, long23;                                  // 1190, 1194
  std::uint8_t byte17;                                  // 1198
  Le32 long24, long25, long26, long27, long28, long29;  // 1199 to 1219
  std::uint8_t byte18;                                  // 1223
  Le16 word45;                                          // 1224
  std::uint8_t byte19, byte20;                          // 1226, 1227
  Le16 word46, word47, word48, word49;                  // 1228 to 1234
  std::uint8_t byte21, byte22;                          // 1236, 1237
  std::uint8_t byteList2[20];                           // 1238
  std::uint8_t byte23;                                  // 1258
  Le32 long30;                                          // 1259
  std::uint8_t byte24, byte25;                          // 1263, 1264
  Le16 word50;                                          // 1265
  std::uint8_t byte26;                                  // 1267
  Le16 word51;                                          // 1268
  std::uint8_t byte27;                                  // 1270
  LenText<30> text6;                                    // 1271
  Le32 long31;                                          // 1302
};

// Release 0.16, 1306 bytes.
struct PlayerRecV16 {
  PlayerFields fields;
};

// Release 0.17, 1313 bytes.
struct PlayerRecV17 {
  PlayerFields fields;  //    0
  Le32 long32;          // 1306  0
  std::uint8_t byte28;  // 1310  10
  std::uint8_t byte29;  // 1311  2
  std::uint8_t byte30;  // 1312  0
};

#define PLAYER_AT(field, offset) static_assert(offsetof(PlayerFields, field) == (offset), #field)
PLAYER_AT(text1, 0);
PLAYER_AT(text2, 31);
PLAYER_AT(byte1, 62);
PLAYER_AT(byte2, 63);
PLAYER_AT(word1, 64);
PLAYER_AT(long1, 66);
PLAYER_AT(long7, 90);
PLAYER_AT(word2, 94);
PLAYER_AT(long8, 96);
PLAYER_AT(long10, 104);
PLAYER_AT(byte3, 108);
PLAYER_AT(long11, 109);
PLAYER_AT(long12, 113);
PLAYER_AT(word3, 117);
PLAYER_AT(word6, 123);
PLAYER_AT(byte4, 125);
PLAYER_AT(word7, 126);
PLAYER_AT(text3, 128);
PLAYER_AT(text4, 169);
PLAYER_AT(word8, 190);
PLAYER_AT(word9, 192);
PLAYER_AT(byte5, 194);
PLAYER_AT(word10, 195);
PLAYER_AT(word12, 199);
PLAYER_AT(byte6, 201);
PLAYER_AT(word13, 202);
PLAYER_AT(word18, 212);
PLAYER_AT(long13, 214);
PLAYER_AT(long21, 246);
PLAYER_AT(byte7, 250);
PLAYER_AT(byte11, 254);
PLAYER_AT(word19, 255);
PLAYER_AT(wordList1, 257);
PLAYER_AT(byteList1, 287);
PLAYER_AT(textList1, 302);
PLAYER_AT(byte12, 728);
PLAYER_AT(byte13, 729);
PLAYER_AT(word20, 730);
PLAYER_AT(word21, 732);
PLAYER_AT(byte14, 734);
PLAYER_AT(word22, 735);
PLAYER_AT(word25, 741);
PLAYER_AT(textList2, 743);
PLAYER_AT(word26, 1027);
PLAYER_AT(pairList, 1029);
PLAYER_AT(wordList2, 1053);
PLAYER_AT(word27, 1081);
PLAYER_AT(word43, 1113);
PLAYER_AT(byte15, 1115);
PLAYER_AT(text5, 1116);
PLAYER_AT(word44, 1187);
PLAYER_AT(byte16, 1189);
PLAYER_AT(long22, 1190);
PLAYER_AT(long23, 1194);
PLAYER_AT(byte17, 1198);
PLAYER_AT(long24, 1199);
PLAYER_AT(long29, 1219);
PLAYER_AT(byte18, 1223);
PLAYER_AT(word45, 1224);
PLAYER_AT(byte19, 1226);
PLAYER_AT(byte20, 1227);
PLAYER_AT(word46, 1228);
PLAYER_AT(word49, 1234);
PLAYER_AT(byte21, 1236);
PLAYER_AT(byte22, 1237);
PLAYER_AT(byteList2, 1238);
PLAYER_AT(byte23, 1258);
PLAYER_AT(long30, 1259);
PLAYER_AT(byte24, 1263);
PLAYER_AT(byte25, 1264);
PLAYER_AT(word50, 1265);
PLAYER_AT(byte26, 1267);
PLAYER_AT(word51, 1268);
PLAYER_AT(byte27, 1270);
PLAYER_AT(text6, 1271);
PLAYER_AT(long31, 1302);
#undef PLAYER_AT
static_assert(sizeof(PlayerFields) == 1306);
static_assert(sizeof(PlayerRecV16) == 1306);
static_assert(offsetof(PlayerRecV17, long32) == 1306);
static_assert(offsetof(PlayerRecV17, byte28) == 1310);
static_assert(offsetof(PlayerRecV17, byte29) == 1311);
static_assert(offsetof(PlayerRecV17, byte30) == 1312);
static_assert(sizeof(PlayerRecV17) == 1313);

// The record just read and the record being built, for both player files:
// zero at program start, never cleared, so the bytes behind each text's
// length keep what earlier records of the run left there, the last records
// of the users file included when the non-player character file is converted.
extern PlayerRecV16 OldPlayerRec;
extern PlayerRecV17 NewPlayerRec;

// A narrowed value that 0.17 does not allow: the byte's offset in the
// record, the value read as a signed 8-bit number, the largest allowed (the
// smallest is 0), and the field as the record structure names it ("byte2",
// "byteList1[4]" for the fourth element of the array).
struct RangeFault {
  std::size_t offset;
  int value;
  int upper;
  std::string field;
};

// The first narrowed value of the record outside its 0.17 range; false when
// every one fits.
bool FindRangeFault(const PlayerRecV16& oldRec, RangeFault& fault);

// "field byte2, the byte at offset 63, holds 12, which 0.17 does not allow
// (0 to 9)"
std::string RangeFaultText(const RangeFault& fault);

// How many narrowed values of a 0.16 record's bytes lie outside their
// ranges (0 for a record whose values all fit: the quick look before any
// naming), with the texts of the first `named` of them, in offset order,
// appended to `texts`.
std::size_t RangeFaultTexts(const std::uint8_t* record, std::size_t named, std::vector<std::string>& texts);

// Ends the program with the run-time error report for 201 (range error);
// the line on standard error is `context` ("DATA\NPCS.DAT: record 2: ")
// followed by the fault: the conversion's end, whose line the look before
// the first change gives in the same form.
[[noreturn]] void EndWithRangeFault(std::string_view context, const RangeFault& fault);

// True when a record of the 0.17 layout carries the four fields that the
// conversion appends: long32 0, byte28 10, byte29 2, byte30 0.
bool CarriesPlayerV17Values(const std::uint8_t* record);

// True when a record read in the 0.16 layout has an old record's shape: every
// text within its capacity. A value that 0.17 does not allow leaves it an
// old record, whose conversion then ends with the range error.
bool HasPlayerV16Shape(const std::uint8_t* record);

// Writes the 0.17 form of `oldRec` into `newRec`. A narrowed value outside
// its 0.17 range ends the program with the run-time error report for 201,
// before anything is written; the line on standard error names the byte, its
// value and its range, after the work context (the file and record).
void ConvertPlayerRecord(const PlayerRecV16& oldRec, PlayerRecV17& newRec);
