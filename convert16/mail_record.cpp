/*
 * Tests a record for either mail layout and converts one through the shared buffers: oldMail must
 * be filled before ConvertMailRecord, and the next call overwrites newMail.
 */
#include "mail_record.h"

#include <cstring>

#include "today_stamp.h"

MailRecV15 oldMail;
MailRecV16 newMail;

bool CarriesMailV16Values(const std::uint8_t* record) {
  const std::uint8_t* stamp = record + offsetof(MailRecV16, dateStamp);
  if (stamp[0] != 6) return false;
  for (int k = 1; k <= 6; ++k) {
    if (stamp[k] < '0' || stamp[k] > '9') return false;
  }
  return record[offsetof(MailRecV16, headByte2)] == 0;
}

bool HasMailV15Shape(const std::uint8_t* record) {
  MailRecV15 mail;
  // Copied because the raw bytes may not be aligned for a MailRecV15.
  std::memcpy(&mail, record, sizeof mail);
  bool fits = mail.headText1.Fits() && mail.headText2.Fits();
  for (const LenText<70>& line : mail.lines) fits = fits && line.Fits();
  return fits;
}

void ConvertMailRecord() {
  AssignText(newMail.headText1, oldMail.headText1);
  StoreText(newMail.dateStamp, TodayStamp());
  newMail.headByte1 = oldMail.headByte1;
  AssignText(newMail.headText2, oldMail.headText2);
  // CarriesMailV16Values requires this zero: with another value a converted record would not pass
  // as new.
  newMail.headByte2 = 0;
  for (int i = 0; i < 15; ++i) AssignText(newMail.lines[i], oldMail.lines[i]);
}
