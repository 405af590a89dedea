#include "check17.h"

#include <cstring>
#include <limits>
#include <string>

#include "king_record.h"
#include "player_record.h"
#include "upgrade_check.h"

const CheckedFile kUpgradeFiles17[3] = {
    {"DATA\\USERS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16"},
    {"DATA\\NPCS.DAT", kOldPlayerSize, kNewPlayerSize, CarriesPlayerV17Values, "0.17", "0.16"},
    {"DATA\\KING.DAT", kOldKingSize, kNewKingSize, CarriesKingV17Values, "0.17", "0.16"},
};

void EnsureRoom17() { EnsureRoom(kUpgradeFiles17, "DATA"); }

void CheckUpgrade17() {
  CheckReport report;
  SpaceNeeded space;
  const std::span<const CheckedFile> players(kUpgradeFiles17, 2);
  for (const CheckedFile& file : players) {
    // The non-player file decides the closing message.
    const bool deciding = std::strcmp(file.path, "DATA\\NPCS.DAT") == 0;
    const FileSurvey survey = CheckFile(report, file, deciding);
    space.Add(survey);
    if (!survey.found || survey.alreadyConverted) continue;
    ForEachOldRecord(report, file, [&](std::int64_t number, const std::uint8_t* bytes) {
      PlayerRecV16 record;
      std::memcpy(&record, bytes, sizeof record);
      for (const RangeFault& fault : RangeFaults(record)) {
        report.Finding(std::string(file.path) + ": record " + std::to_string(number) + ": " +
                       RangeFaultText(fault) + ".");
      }
    });
  }
  const CheckedFile& king = kUpgradeFiles17[2];
  const FileSurvey survey = CheckFile(report, king, false);
  space.Add(survey);
  if (survey.records > static_cast<std::uint64_t>(std::numeric_limits<std::int16_t>::max())) {
    report.Finding(std::string(king.path) + ": holds " + Grouped(survey.records) +
                   " records, which 0.17 does not allow (at most 32,767).");
  }
  CheckDirectory(report, "DATA", space.most());
  report.Finish();
}
