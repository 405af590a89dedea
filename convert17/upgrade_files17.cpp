#include "upgrade_files17.h"

#include <cstdint>
#include <limits>

#include "king_record.h"
#include "player_record.h"

const CheckedFile kUpgradeFiles17[3] = {
    {"DATA\\USERS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16"},
    {"DATA\\NPCS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16"},
    {"DATA\\KING.DAT", kOldKingSize, kNewKingSize, CarriesKingV17Values, "0.17", "0.16",
     static_cast<std::uint64_t>(std::numeric_limits<std::int16_t>::max())},
};
