#include "mail_record.h"

#include "today_stamp.h"

MailRecV15 oldMail;
MailRecV16 newMail;

void ConvertMailRecord() {
  AssignText(newMail.headText1, oldMail.headText1);
  StoreText(newMail.dateStamp, TodayStamp());
  newMail.headByte1 = oldMail.headByte1;
  AssignText(newMail.headText2, oldMail.headText2);
  newMail.headByte2 = 0;
  for (int i = 0; i < 15; ++i) AssignText(newMail.lines[i], oldMail.lines[i]);
}
