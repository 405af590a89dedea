#include "upgrade_files17.h"

#include <cstdint>

#include "king_record.h"
#include "player_record.h"

namespace {

constexpr Releases kReleases{{"0.16", nullptr}, "0.17"};

}  // namespace

// The player files' alerts name every file "FILEX"; the king file's give its
// paths. The non-player file decides the closing message.
const UpgradeFile kUpgradeFiles17[3] = {
    {"DATA\\USERS.DAT", "DATA\\USERS.TMP", "FILEX", "FILEX", kOldPlayerSize, kNewPlayerSize,
     CarriesPlayerV17Values, HasPlayerV16Shape, &kReleases},
    {"DATA\\NPCS.DAT", "DATA\\NPCS.TMP", "FILEX", "FILEX", kOldPlayerSize, kNewPlayerSize,
     CarriesPlayerV17Values, HasPlayerV16Shape, &kReleases, 0, /*decides=*/true},
    {"DATA\\KING.DAT", "DATA\\KING.TMP", "DATA\\KING.DAT", "DATA\\KING.TMP", kOldKingSize, kNewKingSize,
     CarriesKingV17Values, HasKingV16Shape, &kReleases, static_cast<std::uint64_t>(kMostKingRecords)},
};

const Upgrade kUpgrade17{"convert17", "files", kReleases, kUpgradeFiles17};
