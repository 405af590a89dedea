// The mail record of "DATA\MAIL.DAT" in the layouts of releases 0.14/0.15
// and 0.16, and the conversion of one record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "len_text.h"

// Releases 0.14 and 0.15, 1135 bytes.
struct MailRecV15 {
  LenText<30> headText1;   //    0, 31 bytes
  std::uint8_t unused[7];  //   31, not read; nothing of them is carried
  std::uint8_t headByte1;  //   38
  LenText<30> headText2;   //   39, 31 bytes
  LenText<70> lines[15];   //   70, 15 × 71 bytes
};

// Release 0.16, 1436 bytes.
struct MailRecV16 {
  LenText<30> headText1;   //    0, 31 bytes
  LenText<6> dateStamp;    //   31, 7 bytes
  std::uint8_t headByte1;  //   38
  LenText<30> headText2;   //   39, 31 bytes
  std::uint8_t headByte2;  //   70
  LenText<90> lines[15];   //   71, 15 × 91 bytes
};

static_assert(offsetof(MailRecV15, headText1) == 0);
static_assert(offsetof(MailRecV15, unused) == 31);
static_assert(offsetof(MailRecV15, headByte1) == 38);
static_assert(offsetof(MailRecV15, headText2) == 39);
static_assert(offsetof(MailRecV15, lines) == 70);
static_assert(sizeof(MailRecV15) == 1135);

static_assert(offsetof(MailRecV16, headText1) == 0);
static_assert(offsetof(MailRecV16, dateStamp) == 31);
static_assert(offsetof(MailRecV16, headByte1) == 38);
static_assert(offsetof(MailRecV16, headText2) == 39);
static_assert(offsetof(MailRecV16, headByte2) == 70);
static_assert(offsetof(MailRecV16, lines) == 71);
static_assert(sizeof(MailRecV16) == 1436);

// The record just read and the record being built: zero at program start,
// never cleared, so the bytes behind each text's length keep what earlier
// records of the run left there.
extern MailRecV15 oldMail;
extern MailRecV16 newMail;

// Fills newMail from oldMail, with today's date stamp. No file operation; it
// cannot fail.
void ConvertMailRecord();

// True when a record of the 0.16 layout carries what the conversion writes
// into every record: a date stamp of six digits and headByte2 0.
bool CarriesMailV16Values(const std::uint8_t* record);

// True when a record read in the 0.14/0.15 layout has an old record's shape:
// every text within its capacity.
bool HasMailV15Shape(const std::uint8_t* record);
