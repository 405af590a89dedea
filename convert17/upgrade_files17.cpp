#include "upgrade_files17.h"

#include <cstdint>

#include "king_record.h"
#include "player_record.h"

const CheckedFile kUpgradeFiles17[3] = {
    {"DATA\\USERS.DAT", "DATA\\USERS.TMP", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values,
     HasPlayerV16Shape, "0.17", "0.16"},
    {"DATA\\NPCS.DAT", "DATA\\NPCS.TMP", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values,
     HasPlayerV16Shape, "0.17", "0.16"},
    {"DATA\\KING.DAT", "DATA\\KING.TMP", kOldKingSize, kNewKingSize, CarriesKingV17Values,
     HasKingV16Shape, "0.17", "0.16", static_cast<std::uint64_t>(kMostKingRecords)},
};
