#include "check17.h"

#include <cstring>
#include <string>
#include <vector>

#include "king_record.h"
#include "player_record.h"
#include "upgrade_check.h"
#include "upgrade_files17.h"

void CheckUpgrade17() {
  NoteWhenNoGameDirectory({});
  CheckReport report;
  SpaceNeeded space;
  std::vector<std::string> converted;  // the files the upgrade would convert
  const std::span<const UpgradeFile> players(kUpgradeFiles17, 2);
  for (const UpgradeFile& file : players) {
    const FileSurvey survey = CheckFile(report, file);
    space.Add(survey, CheckLeftover(report, file, survey));
    if (WillConvert(survey)) converted.emplace_back(file.path);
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
  const UpgradeFile& king = kUpgradeFiles17[2];
  const FileSurvey survey = CheckFile(report, king);
  space.Add(survey, CheckLeftover(report, king, survey));
  if (WillConvert(survey)) converted.emplace_back(king.path);
  if (survey.beyondLimit) {
    report.Finding(std::string(king.path) + ": holds " + Grouped(survey.records) + " records, which " +
                   king.releases->to + " does not allow (at most " + Grouped(king.mostRecords) + ").");
  }
  CheckNotInUse(report, converted);
  CheckDirectory(report, "DATA", space);
  report.Finish();
}
