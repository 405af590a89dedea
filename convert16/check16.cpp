#include "check16.h"

#include <string>

#include "console_kit.h"
#include "upgrade16.h"
#include "upgrade_check.h"
#include "upgrade_files16.h"

namespace {

// A stale file that the cleanup would erase after the conversion.
void NoteStaleFile(CheckReport& report, const std::string& path) {
  const bool writable = OpenAsTheConversionDoes(path).ok();
  report.Note(path + (writable ? ": found; it will be erased after the conversion."
                               : ": found, read-only; it will not be erased (erase it by hand)."));
}

}  // namespace

void CheckUpgrade16() {
  CheckReport report;
  const FileSurvey survey = CheckFile(report, kMailFile, true);
  if (survey.found) {
    if (FileExists("ONLINERS.DAT")) {
      NoteStaleFile(report, "ONLINERS.DAT");
    } else if (FileExists("DATA\\ONLINERS.DAT")) {
      NoteStaleFile(report, "DATA\\ONLINERS.DAT");
    } else {
      report.Note("ONLINERS.DAT: missing; the program will ask you to erase it.");
    }
    for (const std::string name : introScreenNames) {
      if (FileExists("DATA\\" + name)) NoteStaleFile(report, "DATA\\" + name);
    }
  }
  SpaceNeeded space;
  space.Add(survey);
  CheckDirectory(report, "DATA", space.most());
  report.Finish();
}
