#include "check16.h"

#include <string>

#include "console_kit.h"
#include "host/host_files.h"
#include "stale_files16.h"
#include "upgrade_check.h"
#include "upgrade_files16.h"

namespace {

// A stale file that the cleanup would erase after the conversion, as the
// host will allow it: a read-only file is kept, and the directory decides
// whether this account may erase the others, whoever owns them.
void NoteStaleFile(CheckReport& report, const std::string& path) {
  if (host::EraseAllowed(path).ok()) {
    report.Note(path + ": found; it will be erased after the conversion.");
  } else if (host::LookAtEntry(path).kind == host::StandingEntry::Kind::kReadOnlyFile) {
    report.Note(path + ": found, read-only; it will not be erased (erase it by hand).");
  } else {
    report.Note(path + ": found; its directory does not let it be erased (erase it by hand).");
  }
}

// The stale files, once the mail file is there.
void NoteStaleFiles(CheckReport& report, const UpgradePlan& plan) {
  if (!plan.canBeWhole) return;
  if (const char* onlineList = OnlineListToErase()) {
    NoteStaleFile(report, onlineList);
  } else {
    report.Note("ONLINERS.DAT: missing; the program will ask you to erase it.");
  }
  for (const std::string name : introScreenNames) {
    if (FileExists("DATA\\" + name)) NoteStaleFile(report, "DATA\\" + name);
  }
}

}  // namespace

void CheckUpgrade16() { CheckUpgrade(kUpgrade16, NoteStaleFiles); }
