#include "upgrade_files16.h"

#include "mail_record.h"

const CheckedFile kMailFile{"DATA\\MAIL.DAT", kOldMailSize, kNewMailSize, CarriesMailV16Values, "0.16",
                            "0.14/0.15"};
