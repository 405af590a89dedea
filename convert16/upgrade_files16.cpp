#include "upgrade_files16.h"

#include "console_kit.h"
#include "mail_record.h"

const CheckedFile kMailFile{"DATA\\MAIL.DAT", kOldMailSize, kNewMailSize, CarriesMailV16Values, "0.16",
                            "0.14/0.15", 0, "DATA\\MAIL.TMP"};

const char* OnlineListToErase() {
  if (FileExists("ONLINERS.DAT")) return "ONLINERS.DAT";
  if (FileExists("DATA\\ONLINERS.DAT")) return "DATA\\ONLINERS.DAT";
  return nullptr;
}
