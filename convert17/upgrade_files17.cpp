/*
 * Holds the tables that describe the conversion from 0.16 to 0.17: one row per data file, and one
 * description of the program around them. Each row ties a pair of global record buffers to the
 * function that converts between them, so convert works on the buffer oldRecord points at and
 * leaves its result where newRecord points. Alert and SuccessLines supply the texts for failures
 * and for the closing screen.
 */
#include "upgrade_files17.h"

#include <cstdint>

#include "colors.h"
#include "console_kit.h"
#include "file_alerts.h"
#include "king_record.h"
#include "player_record.h"

namespace {

// There is one old release, so the second slot is null. The rows store this object's address, so
// it needs static storage.
constexpr Releases kReleases{{"0.16", nullptr}, "0.17"};

// These wrappers bind the global buffers, since a row's convert takes no arguments. Both player
// files use the same pair, so any byte the conversion does not write keeps its value from the
// record before, even across files.
void ConvertPlayer() { ConvertPlayerRecord(OldPlayerRec, NewPlayerRec); }
void ConvertKing() { ConvertKingRecord(OldKingRec, NewKingRec); }

// The File-Alert line of each step of the file sequence, with the names the
// file's row gives: the old file's, the temporary file's, and both real
// paths for the rename.
void Alert(FileStep step, const UpgradeFile& file) {
  switch (step) {
    case FileStep::kOpenOld:
      return AlertDeniedAccess(file.alertName);
    case FileStep::kCreateTmp:
      return AlertCreate(file.tmpAlertName);
    case FileStep::kCloseNewTmp:
      // Same text as for kCloseTmp, so the message does not tell which of the two closes failed.
      return AlertClose(file.tmpAlertName);
    case FileStep::kOpenTmp:
      return AlertDeniedAccess(file.tmpAlertName);
    case FileStep::kSeekTmp:
      // The 1 is the record number in the message, as in "Unable to SEEK RECORD:1 in : FILEX".
      return AlertSeek(file.tmpAlertName, 1);
    case FileStep::kCount:
      return AlertFileSize(file.alertName);
    case FileStep::kRead:
      return AlertRead(file.alertName);
    case FileStep::kWrite:
      return AlertWrite(file.tmpAlertName);
    case FileStep::kCloseOld:
      return AlertClose(file.alertName);
    case FileStep::kCloseTmp:
      return AlertClose(file.tmpAlertName);
    case FileStep::kErase:
      return AlertDelete(file.alertName);
    case FileStep::kRename:
      return AlertRename(file.tmpPath, file.path);
  }
}

// WriteColor leaves the line open, so three calls make up the line "You should now view the file
// README!, some editor options have". The expected screens in testing repeat these words and
// colours and must change with them.
void SuccessLines() {
  WriteLineColor(color::kGreen, "DONE!");
  WriteColor(color::kGreen, "You should now view the file ");
  WriteColor(color::kYellow, "README!");
  WriteLineColor(color::kGreen, ", some editor options have");
  WriteLineColor(color::kGreen, "changed and some new have arrived. You probably want to look");
  WriteLineColor(color::kGreen, "them over.");
}

// The player files hold the same record and share its buffers; their
// alerts name every file "FILEX", and a failed count of one ends the
// program.
UpgradeFile PlayerFile(const char* path, const char* tmpPath, bool decides) {
  // Taking the sizes from the record types keeps each row's record length equal to the length of
  // its buffer.
  return UpgradeFile{.path = path,
                     .tmpPath = tmpPath,
                     .alertName = "FILEX",
                     .tmpAlertName = "FILEX",
                     .oldSize = sizeof(PlayerRecV16),
                     .newSize = sizeof(PlayerRecV17),
                     .isNew = CarriesPlayerV17Values,
                     .isOld = HasPlayerV16Shape,
                     .releases = &kReleases,
                     .oldRecord = reinterpret_cast<std::uint8_t*>(&OldPlayerRec),
                     .newRecord = reinterpret_cast<const std::uint8_t*>(&NewPlayerRec),
                     .convert = ConvertPlayer,
                     .valueFaults = RangeFaultTexts,
                     .countFailureEnds = true,
                     .decides = decides};
}

}  // namespace

// The non-player file decides the closing message. The king file's alerts
// give its paths.
const UpgradeFile kUpgradeFiles17[3] = {
    PlayerFile("DATA\\USERS.DAT", "DATA\\USERS.TMP", false),
    PlayerFile("DATA\\NPCS.DAT", "DATA\\NPCS.TMP", /*decides=*/true),
    {.path = "DATA\\KING.DAT",
     .tmpPath = "DATA\\KING.TMP",
     .alertName = "DATA\\KING.DAT",
     .tmpAlertName = "DATA\\KING.TMP",
     .oldSize = sizeof(KingRecV16),
     .newSize = sizeof(KingRecV17),
     .isNew = CarriesKingV17Values,
     .isOld = HasKingV16Shape,
     .releases = &kReleases,
     .oldRecord = reinterpret_cast<std::uint8_t*>(&OldKingRec),
     .newRecord = reinterpret_cast<const std::uint8_t*>(&NewKingRec),
     .convert = ConvertKing,
     .mostRecords = static_cast<std::uint64_t>(kMostKingRecords)},
};

// Must stay below kUpgradeFiles17: globals of one source file are initialised in order of
// definition, and PlayerFile is not constexpr, so the rows may be filled in only at start-up.
const Upgrade kUpgrade17{
    .program = "convert17",
    .what = "files",
    .releases = kReleases,
    .files = kUpgradeFiles17,
    .alert = Alert,
    .screens =
        {
            .backupWarning = true,
            .echo = AnswerEcho::kGreenLine,
            .abortedColour = color::kLightRed,
            .progressColour = color::kGreen,
            .skipColour = color::kLightRed,
            .leftColour = color::kGreen,
            .undecidedColour = color::kLightRed,
            .done = " DONE.",
            .doneColour = color::kWhite,
            .afterWholeUpgrade = nullptr,
            .successLines = SuccessLines,
        },
};
