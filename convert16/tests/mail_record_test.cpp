// The mail record conversion against bytes made by hand from the record
// tables, the remainders of earlier records included.
#include "mail_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reference_layouts.h"
#include "today_stamp.h"

namespace {

using host::DosDate;
using reference::Bytes;
using reference::kMailV15;
using reference::kMailV16;
using reference::NewMailLine;
using reference::OldMailLine;
using reference::PutText;

// DateSource is a plain function pointer and can capture nothing, so the date passes through this
// variable. A test can change it between two conversions.
DosDate fixedDate{2026, 12, 22};
DosDate FixedDate() { return fixedDate; }

class MailConversion : public testing::Test {
 protected:
  // Both record buffers are globals that outlive a test. Without the clearing, characters left by
  // an earlier test would turn up in the converted bytes, and the date is set again because tests
  // change it.
  MailConversion() {
    std::memset(&oldMail, 0, sizeof oldMail);
    std::memset(&newMail, 0, sizeof newMail);
    fixedDate = DosDate{2026, 12, 22};
    SetDateSource(FixedDate);
  }
  ~MailConversion() override { SetDateSource(nullptr); }

  // Converts an old record given as bytes, as the driver does.
  Bytes Convert(const Bytes& old) {
    EXPECT_EQ(old.size(), kMailV15);
    std::memcpy(&oldMail, old.data(), sizeof oldMail);
    // The conversion takes no arguments: it reads oldMail and writes newMail. newMail is not
    // cleared between calls, so a second Convert in one test works on top of the first result.
    ConvertMailRecord();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&newMail);
    return Bytes(bytes, bytes + sizeof newMail);
  }
};

// Writes bare characters without a length byte; the caller keeps offset plus size within the
// record.
void Put(Bytes& record, std::size_t offset, const std::string& bytes) {
  std::memcpy(record.data() + offset, bytes.data(), bytes.size());
}

TEST_F(MailConversion, EmptyFirstRecordGetsTodaysStampOnly) {
  Bytes old(kMailV15, 0);
  old[38] = 0x9C;
  Bytes expected(kMailV16, 0);
  // The stamp fills 31 to 37, one length byte and six characters, and so ends just before the head
  // byte at 38.
  PutText(expected, 31, 6, "122226");
  expected[38] = 0x9C;
  EXPECT_EQ(Convert(old), expected);
}

TEST_F(MailConversion, FieldsMoveAndRemaindersOfEarlierRecordsStay) {
  // Record 1: texts with bytes behind their lengths that must not be carried.
  Bytes first(kMailV15, 0);
  PutText(first, 0, 6, "Morwen" + std::string(24, 'z'));
  Put(first, 31, "\x01\x02\x03\x04\x05\x06\x07");  // the seven bytes that are not carried
  first[38] = 0xFF;
  const std::string subject = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  // Twenty characters and ten fillers make up the full 30, but the length byte says 20, so no "#"
  // may reach the new record.
  PutText(first, 39, 20, subject + "##########");
  const std::string longLine(70, 'L');
  PutText(first, OldMailLine(1), 70, longLine);
  PutText(first, OldMailLine(2), 5, "hello" + std::string(65, '~'));
  PutText(first, OldMailLine(15), 3, "end");

  Bytes expected1(kMailV16, 0);
  PutText(expected1, 0, 6, "Morwen");
  PutText(expected1, 31, 6, "122226");
  expected1[38] = 0xFF;
  PutText(expected1, 39, 20, subject);
  // The second head text takes 39 to 69, a length byte and 30 characters; the byte behind it must
  // be zero.
  expected1[70] = 0;
  PutText(expected1, NewMailLine(1), 70, longLine);
  PutText(expected1, NewMailLine(2), 5, "hello");
  PutText(expected1, NewMailLine(15), 3, "end");
  EXPECT_EQ(Convert(first), expected1);

  // Record 2: shorter texts; behind them stand the characters of record 1.
  Bytes second(kMailV15, 0);
  PutText(second, 0, 2, "Ho");
  second[38] = 0x01;
  PutText(second, 39, 5, "vwxyz");
  PutText(second, OldMailLine(1), 1, "!");
  // The stamp is asked for anew with each record, so the second one carries the new date.
  fixedDate = DosDate{2027, 1, 5};  // past midnight of the new year

  // Starts from the first result because a shorter text replaces just its length byte and its own
  // characters.
  Bytes expected2 = expected1;
  PutText(expected2, 0, 2, "Ho");  // "rwen" of record 1 stays behind
  PutText(expected2, 31, 6, "010527");
  expected2[38] = 0x01;
  PutText(expected2, 39, 5, "vwxyz");  // "FGHIJKLMNOPQRST" stays behind
  PutText(expected2, NewMailLine(1), 1, "!");
  // An empty text changes the length byte alone: "hello" still stands behind this zero.
  expected2[NewMailLine(2)] = 0;
  expected2[NewMailLine(15)] = 0;
  EXPECT_EQ(Convert(second), expected2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&newMail.headText2.chars[5]), 15), "FGHIJKLMNOPQRST");
}

// The length byte is cut along with the text: a stored 200 becomes 30, a stored 255 becomes 70.
TEST_F(MailConversion, LengthBytesAboveCapacityTakeTheFieldsOwnCharacters) {
  Bytes old(kMailV15, 0);
  PutText(old, 0, 200, std::string(30, 'a'));  // head text: 30 at most
  PutText(old, 39, 31, std::string(30, 'b'));
  PutText(old, OldMailLine(1), 255, std::string(70, 'c'));  // a line: its own 70
  PutText(old, OldMailLine(2), 71, std::string(70, 'd'));
  PutText(old, OldMailLine(15), 90, std::string(70, 'e'));  // the last line: nothing past the record

  const Bytes converted = Convert(old);
  Bytes expected(kMailV16, 0);
  PutText(expected, 0, 30, std::string(30, 'a'));
  PutText(expected, 31, 6, "122226");
  PutText(expected, 39, 30, std::string(30, 'b'));
  PutText(expected, NewMailLine(1), 70, std::string(70, 'c'));
  PutText(expected, NewMailLine(2), 70, std::string(70, 'd'));
  PutText(expected, NewMailLine(15), 70, std::string(70, 'e'));
  EXPECT_EQ(converted, expected);
}

TEST_F(MailConversion, HeadByteIsCarriedBitForBit) {
  for (int value = 0; value < 256; ++value) {
    Bytes old(kMailV15, 0);
    old[38] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(Convert(old)[38], value);
    EXPECT_EQ(newMail.headByte2, 0);
  }
}

TEST(TodayStamp, MonthDayYearAsTwoDigitsEach) {
  // The years cover both sides of the century: 1999 gives 99, 2000 gives 100 and so "00", 2107
  // gives 207 and so "07". 2107 is the last year a DOS date can hold.
  const std::pair<DosDate, const char*> cases[] = {
      {{1990, 1, 1}, "010190"},   {{1997, 3, 7}, "030797"},   {{1999, 12, 25}, "122599"},
      {{2000, 1, 1}, "010100"},   {{2009, 5, 3}, "050309"},   {{2026, 12, 22}, "122226"},
      {{2099, 10, 31}, "103199"}, {{2107, 12, 31}, "123107"},
  };
  for (const auto& [date, stamp] : cases) {
    fixedDate = date;
    SetDateSource(FixedDate);
    EXPECT_EQ(TodayStamp(), stamp) << date.year << "-" << date.month << "-" << date.day;
  }
  // No fixture restores the host clock here, so the test does it itself.
  SetDateSource(nullptr);
}

TEST(TodayStamp, ComesFromTheHostClockByDefault) {
  SetDateSource(nullptr);
  const DosDate today = host::HostToday();
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02d%02d%02d", today.month, today.day, today.year % 100);
  const Text stamp = TodayStamp();
  // Midnight may pass between the two readings of the clock; the stamp is compared just when the
  // day is still the same afterwards.
  if (host::HostToday().day == today.day) {
    EXPECT_EQ(stamp, expected);
  }
}

TEST(NumberText, DecimalWithSign) {
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(7), "7");
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(32767), "32767");
  // The lowest 16-bit value has no positive counterpart in 16 bits.
  EXPECT_EQ(NumberText(-32768), "-32768");
}

}  // namespace
