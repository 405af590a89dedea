#include "upgrade_files16.h"

#include "mail_record.h"

const CheckedFile kMailFile{"DATA\\MAIL.DAT", "DATA\\MAIL.TMP", kOldMailSize, kNewMailSize,
                            CarriesMailV16Values, HasMailV15Shape, "0.16", "0.14/0.15"};
