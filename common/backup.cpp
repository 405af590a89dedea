/*
 * Works out from the upgrade plan which files a run would change or erase, checks the backup's
 * room for them, copies them and tells where they are. FilesToBackUp is the common source: the
 * room check, the byte count and the copy each call it anew, and it looks at the disk each time,
 * so they belong before the first change to the game. LookAtTheBackup puts its result into the
 * plan as a note or a finding, while MakeTheBackup ends the program when a copy fails.
 */
#include "backup.h"

#include <algorithm>

#include "colors.h"
#include "console.h"
#include "console_kit.h"
#include "host/backup_copy.h"
#include "host/diagnostics.h"
#include "host/host_files.h"
#include "run_step.h"
#include "host/visible_text.h"
#include "plan_findings.h"
#include "program_end.h"

namespace {

// Whether something that a copy can take stands at the path, or may: a path
// whose look failed is taken too, so that its copy either keeps it or fails
// the backup, and a file is never left out because one look failed.
bool There(const std::string& path) {
  const host::StandingEntry entry = host::LookAtEntry(path);
  if (entry.hostError != 0) return true;
  return entry.kind != host::StandingEntry::Kind::kNone &&
         entry.kind != host::StandingEntry::Kind::kDirectory;
}

// The bytes of the file at the path (none for a link, which is kept as a link).
std::uint64_t SizeOf(const std::string& path) {
  const host::StandingEntry entry = host::LookAtEntry(path);
  return entry.kind == host::StandingEntry::Kind::kLink ? 0 : entry.size;
}

std::uint64_t BytesOf(const std::vector<std::string>& files) {
  std::uint64_t bytes = 0;
  for (const std::string& path : files) bytes += SizeOf(path);
  return bytes;
}

// "the backup in /srv/quelmyr-before-0.17", and as a line of --check begins it.
std::string Where() { return "the backup in " + host::BackupPath(); }
std::string WhereAtTheStart() { return "The backup in " + host::BackupPath(); }

}  // namespace

std::vector<std::string> FilesToBackUp(const UpgradePlan& plan) {
  std::vector<std::string> files;
  if (!host::BackupAsked()) return files;
  const auto take = [&](const std::string& path) {
    // Different plan entries may name the same path; it is taken once, at its first place, and a
    // repeat costs no second look at the disk.
    if (std::find(files.begin(), files.end(), path) == files.end() && There(path)) files.push_back(path);
  };
  for (const FilePlan& file : plan.files) {
    const UpgradeFile& upgradeFile = *file.file;
    switch (file.action) {
      case FileAction::kConvert:
        take(upgradeFile.path);
        take(upgradeFile.tmpPath);
        break;
      case FileAction::kPutInPlace:
        take(upgradeFile.tmpPath);
        take(host::KeptPath(upgradeFile.path));
        break;
      case FileAction::kLeave:
        // A file left as it is loses at most its leftovers, so only these are copied, and only
        // where the plan marked them.
        if (file.leftoverIsSecondName) take(upgradeFile.tmpPath);
        if (file.keptIsStale) take(host::KeptPath(upgradeFile.path));
        break;
      case FileAction::kSkip:
      case FileAction::kUndecided:
        break;
    }
  }
  // alsoErased may be null for an upgrade that erases nothing more; its files count only when the
  // plan can end whole.
  if (plan.canBeWhole && plan.upgrade->alsoErased != nullptr) {
    for (const std::string& path : plan.upgrade->alsoErased()) take(path);
  }
  return files;
}

std::uint64_t BackupRoomOnTheDiskOf(const UpgradePlan& plan, const char* dosDirectory) {
  if (!host::BackupAsked() || !host::BackupOnTheDiskOf(dosDirectory)) return 0;
  return BytesOf(FilesToBackUp(plan));
}

void LookAtTheBackup(UpgradePlan& plan) {
  if (!host::BackupAsked()) return;
  const std::uint64_t needed = BytesOf(FilesToBackUp(plan));
  // An unwritable directory is reported under kNoRoom as well, and its free space is not looked
  // at.
  if (!host::BackupWritable()) {
    plan.findings.push_back(Finding{WhereAtTheStart() + ": the directory cannot be written by this account.",
                                    Where() +
                                        " cannot be made: the directory cannot be written by the account "
                                        "that does the work. No file was touched.",
                                    Stop::kNoRoom});
    return;
  }
  std::uint64_t free = 0;
  // Unknown free space gives only a note, so it adds no finding here; a copy that fails later is
  // handled in MakeTheBackup.
  if (!host::BackupFreeSpace(free).ok()) {
    plan.notes.push_back(WhereAtTheStart() + " takes " + Plural(needed, "byte", "bytes") +
                         "; the free space there cannot be had.");
    return;
  }
  const std::string line = WhereAtTheStart() + " takes " + Plural(needed, "byte", "bytes") + ", and " +
                           Plural(free, "byte is", "bytes are") + " free there";
  if (host::BackupOnTheDiskOf("DATA")) {
    // The room of DATA's disk counts it with the temporary files.
    plan.notes.push_back(line + " (the disk of DATA: counted with the temporary files).");
    return;
  }
  // An exact fit is enough: 5000 bytes needed and 5000 free give a note, 5000 and 4999 a finding.
  if (free >= needed) {
    plan.notes.push_back(line + ".");
    return;
  }
  plan.findings.push_back(Finding{line + ": not enough.",
                                  Where() + " needs " + Plural(needed, "byte", "bytes") + ", and " +
                                      Plural(free, "byte is", "bytes are") +
                                      " free there. No file was touched; make room or name another "
                                      "directory, and run it again.",
                                  Stop::kNoRoom});
}

void MakeTheBackup(const UpgradePlan& plan) {
  if (!host::BackupAsked()) return;
  EnterStep(Step::kBackup);
  std::string failed;
  bool copied = true;
  for (const std::string& path : FilesToBackUp(plan)) {
    if (!host::CopyIntoBackup(path, failed).ok()) {
      copied = false;
      break;
    }
  }
  // FinishBackup runs only after all files were copied. `failed` is handed to both calls, and the
  // message below prints it after the partial copy is removed.
  if (copied && host::FinishBackup(failed).ok()) return;
  host::RemoveBackup();
  host::WriteDiagnostic(Where() + " failed: " + failed + ". No file was touched.");
  EndProgram(kBackupFailedStatus);
}

void ShowWhereTheBackupIs(int colour) {
  if (!host::BackupAsked()) return;
  const Text line = "The files as they were are kept in " + host::VisibleText(host::BackupPath()) + ".";
  if (colour == kColourInForce) {
    ConsoleWriteLine(line);
    CheckIo();
  } else {
    // Other colours are cut to 8 bits, so a caller must pass 0 to 255 here.
    WriteLineColor(static_cast<std::uint8_t>(colour), line);
  }
}
