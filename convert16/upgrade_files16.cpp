#include "upgrade_files16.h"

#include "console_kit.h"
#include "mail_record.h"

namespace {

constexpr Releases kReleases{{"0.14", "0.15"}, "0.16"};

}  // namespace

// The mail file's alerts never show: convert16 ends at the first failure.
const UpgradeFile kMailFile{
    "DATA\\MAIL.DAT", "DATA\\MAIL.TMP",     "DATA\\MAIL.DAT", "DATA\\MAIL.TMP", kOldMailSize,
    kNewMailSize,     CarriesMailV16Values, HasMailV15Shape,  &kReleases,       0,
    /*decides=*/true};

const Upgrade kUpgrade16{"convert16", "mail file", kReleases, std::span(&kMailFile, 1)};

const char* OnlineListToErase() {
  if (FileExists("ONLINERS.DAT")) return "ONLINERS.DAT";
  if (FileExists("DATA\\ONLINERS.DAT")) return "DATA\\ONLINERS.DAT";
  return nullptr;
}
