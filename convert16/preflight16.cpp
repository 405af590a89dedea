#include "preflight16.h"

#include "upgrade_check.h"
#include "upgrade_files16.h"

std::vector<std::string> FilesTheUpgradeChanges16() {
  std::vector<std::string> files;
  const FileSurvey mail = SurveyFile(kMailFile);
  if (WillConvert(mail)) files.emplace_back(kMailFile.path);
  if (mail.found) {
    if (const char* onlineList = OnlineListToErase()) files.emplace_back(onlineList);
  }
  return files;
}

void EnsureTheUpgradeCanStart16() {
  // The online list may stand beside DATA; every other file is inside it.
  static constexpr const char* kOutsideData[] = {"ONLINERS.DAT"};
  NoteWhenNoGameDirectory(kOutsideData);
  EnsureNotInUse(FilesTheUpgradeChanges16());
}
