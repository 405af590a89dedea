#include "upgrade_files16.h"

#include "console_kit.h"
#include "mail_record.h"

const CheckedFile kMailFile{"DATA\\MAIL.DAT", "DATA\\MAIL.TMP", kOldMailSize, kNewMailSize,
                            CarriesMailV16Values, HasMailV15Shape, "0.16", "0.14/0.15"};

const char* OnlineListToErase() {
  if (FileExists("ONLINERS.DAT")) return "ONLINERS.DAT";
  if (FileExists("DATA\\ONLINERS.DAT")) return "DATA\\ONLINERS.DAT";
  return nullptr;
}
