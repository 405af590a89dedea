#include "upgrade_files17.h"

#include <cstdint>

#include "king_record.h"
#include "player_record.h"

const CheckedFile kUpgradeFiles17[3] = {
    {"DATA\\USERS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16", 0,
     "DATA\\USERS.TMP"},
    {"DATA\\NPCS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16", 0,
     "DATA\\NPCS.TMP"},
    {"DATA\\KING.DAT", kOldKingSize, kNewKingSize, CarriesKingV17Values, "0.17", "0.16",
     static_cast<std::uint64_t>(kMostKingRecords), "DATA\\KING.TMP"},
};
