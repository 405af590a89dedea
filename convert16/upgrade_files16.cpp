#include "upgrade_files16.h"

#include "colors.h"
#include "console_kit.h"
#include "mail_record.h"
#include "stale_files16.h"

namespace {

constexpr Releases kReleases{{"0.14", "0.15"}, "0.16"};

void SuccessLines() { WriteLineColor(color::kWhite, "DONE! Go ahead and test the game."); }

// The online list is erased by a whole upgrade: it must not be open either.
std::vector<std::string> AlsoChanged() {
  std::vector<std::string> files;
  if (const char* onlineList = OnlineListToErase()) files.emplace_back(onlineList);
  return files;
}

// A whole upgrade erases the online list and the intro screens that are there.
std::vector<std::string> AlsoErased() {
  std::vector<std::string> files = AlsoChanged();
  for (const char* name : introScreenNames) {
    const Text path = JoinText("DATA\\", name);
    if (FileExists(path)) files.push_back(path);
  }
  return files;
}

constexpr const char* kOutsideData[] = {"ONLINERS.DAT"};

}  // namespace

// The mail file's alerts never show: convert16 ends at the first failure.
const UpgradeFile kMailFile{
    .path = "DATA\\MAIL.DAT",
    .tmpPath = "DATA\\MAIL.TMP",
    .alertName = "DATA\\MAIL.DAT",
    .tmpAlertName = "DATA\\MAIL.TMP",
    .oldSize = sizeof(MailRecV15),
    .newSize = sizeof(MailRecV16),
    .isNew = CarriesMailV16Values,
    .isOld = HasMailV15Shape,
    .releases = &kReleases,
    .oldRecord = reinterpret_cast<std::uint8_t*>(&oldMail),
    .newRecord = reinterpret_cast<const std::uint8_t*>(&newMail),
    .convert = ConvertMailRecord,
    .decides = true,
};

// Every text of convert16's run is written in the colour in force (light
// cyan from the file list on), but the closing message's.
const Upgrade kUpgrade16{
    .program = "convert16",
    .what = "mail file",
    .alsoDoes =
        "Then it erases nine files that 0.16 no longer wants: the online list\n"
        "ONLINERS.DAT (or else DATA\\ONLINERS.DAT) and the eight intro screens\n"
        "DATA\\qmintro1.ans to DATA\\qmintro4.asc.",
    .releases = kReleases,
    .files = std::span(&kMailFile, 1),
    .alert = nullptr,  // ends at the first failure
    .screens =
        {
            .backupWarning = false,
            .echo = AnswerEcho::kSameLine,
            .abortedColour = kColourInForce,
            .progressColour = kColourInForce,
            .skipColour = kColourInForce,
            .leftColour = kColourInForce,
            .undecidedColour = kColourInForce,
            .done = " DONE",
            .doneColour = kColourInForce,
            .afterWholeUpgrade = RemoveStaleFiles,
            .successLines = SuccessLines,
        },
    .outsideData = kOutsideData,
    .alsoChanged = AlsoChanged,
    .alsoErased = AlsoErased,
};
