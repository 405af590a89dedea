#include "file_survey.h"

#include <algorithm>
#include <vector>

#include "host/host_files.h"
#include "host/page_cache.h"
#include "run_step.h"
#include "io_result.h"
#include "plan_findings.h"
#include "program_end.h"
#include "record_file.h"

namespace {

bool convertAnyway = false;

// Value faults kept in words for the check; those beyond are counted.
constexpr std::size_t kFaultsNamed = 100;

// A regular file, writable or not.
bool IsAFile(const host::StandingEntry& entry) {
  using Kind = host::StandingEntry::Kind;
  return entry.kind == Kind::kFile || entry.kind == Kind::kReadOnlyFile;
}

std::string WhatStands(const host::StandingEntry& entry) {
  using Kind = host::StandingEntry::Kind;
  if (entry.kind == Kind::kFile) return "a file";
  if (entry.kind == Kind::kReadOnlyFile) return "a read-only file";
  return entry.what.empty() ? "something that is no file" : entry.what;
}

// "DATA\\USERS.TMP: a file left by an earlier run, 1,313 bytes, owned by uid 0 (root)"
std::string LeftoverText(const UpgradeFile& file, const host::StandingEntry& leftover) {
  std::string line = std::string(file.tmpPath) + ": " + WhatStands(leftover) + " left by an earlier run";
  if (IsAFile(leftover)) {
    line += ", " + Plural(leftover.size, "byte", "bytes");
  }
  if (!leftover.owner.empty()) line += ", owned by " + leftover.owner;
  return line;
}

// Whether every whole record of a file of new records carries the
// conversion's values, and how many there are; false when it cannot be read
// or holds bytes behind its records.
bool HoldsWholeNewRecords(const UpgradeFile& file, const char* dosPath, std::uint64_t& records) {
  host::FileHandle handle;
  const host::RecordFileLook look = host::OpenToLook(dosPath, handle);
  if (look.kind != host::RecordFileLook::Kind::kFile) return false;
  bool whole = look.size % file.newSize == 0;
  {
    ByteBuffer buffer(std::max<std::size_t>(1, kRecordBufferSize / file.newSize) * file.newSize);
    host::CacheAsFound cache(handle, look.size);  // released before the close
    for (std::uint64_t at = 0; whole && at < look.size; at += buffer.size()) {
      cache.Reading(at);
      std::size_t got = 0;
      if (!host::ReadAt(handle, at, buffer.data(), buffer.size(), got).ok()) whole = false;
      for (std::size_t k = 0; whole && k + file.newSize <= got; k += file.newSize) {
        whole = file.isNew(buffer.data() + k);
      }
      if (got < buffer.size() && at + got < look.size) whole = false;  // cut short while read
    }
  }
  host::CloseFile(handle);
  records = look.size / file.newSize;
  return whole;
}

// The name is missing: what its leftover temporary file is. It is put in
// place only when it can be shown whole: an interrupted replacement left
// the old file under its kept name beside it, with as many records.
void SurveyMissing(FilePlan& plan) {
  const UpgradeFile& file = *plan.file;
  const std::string path = file.path;
  using Kind = host::StandingEntry::Kind;
  // Only a leftover of whole converted records can be the file itself (an
  // empty one only beside an empty old file kept aside).
  std::uint64_t records = 0;
  const bool isFile = IsAFile(plan.leftover);
  const std::string kept = host::KeptPath(file.path);
  const host::StandingEntry keptEntry = host::LookAtEntry(kept);
  const bool keptIsFile = IsAFile(keptEntry);
  if (isFile && HoldsWholeNewRecords(file, file.tmpPath, records) && (records > 0 || keptIsFile)) {
    if (plan.leftover.kind == Kind::kFile && keptIsFile && records == keptEntry.size / file.oldSize) {
      plan.action = FileAction::kPutInPlace;
      plan.records = records;
      plan.line = path + " was left converted as " + file.tmpPath + ". Put in its place.";
      plan.notes.push_back(path + ": missing, but " + file.tmpPath + " holds it whole in the " +
                           file.releases->to + " layout (" + Plural(records, "record", "records") +
                           "), as an interrupted run left it beside the old file (" + kept +
                           "); the run will put it in its place.");
      return;
    }
    plan.findings.push_back(Stopping(
        std::string(file.tmpPath) + ", left by an earlier run, cannot be shown to hold " + path +
            " whole, which is missing: it is left as it is",
        std::string("if it is the converted file, rename it to ") + path + "; else put your backup back",
        Stop::kWarning));
    return;
  }
  if (keptIsFile) {
    // The old file itself, stepped aside by a replacement that was cut.
    plan.findings.push_back(Stopping(kept + ", the old file kept aside by an interrupted run, stands where " +
                                         path + " is missing: it is left as it is",
                                     "rename it to " + path, Stop::kWarning));
    return;
  }
  if (plan.leftover.kind != Kind::kNone) {
    plan.notes.push_back(LeftoverText(file, plan.leftover) + "; the upgrade leaves it as it is.");
  }
  if (file.decides) {
    plan.findings.push_back(
        Finding{path + ": missing; the upgrade would end with the warning.", "", Stop::kNone});
  } else {
    plan.notes.push_back(path + ": missing; it will be skipped.");
  }
}

// Reads every record of the file once: the evidence of its layout, and the
// values the new release does not allow.
struct RecordsRead {
  LayoutEvidence evidence;
  host::Outcome outcome;  // of the read that failed
  std::uint64_t failedRecord = 0;
  std::vector<std::string> faults;  // "record 4: field ...", the first kFaultsNamed
  std::uint64_t moreFaults = 0;
};

RecordsRead ReadRecords(const UpgradeFile& file, host::FileHandle& handle, std::uint64_t size) {
  RecordsRead read;
  EvidenceScan scan(file.layouts());
  ByteBuffer buffer(kRecordBufferSize);
  // The pages the look brings into the host's cache are released behind
  // it; those it found there stay.
  host::CacheAsFound cache(handle, size);
  std::vector<std::string> texts;
  const auto visit = [&](std::uint64_t number, const std::uint8_t* record) {
    if (file.valueFaults == nullptr) return;
    texts.clear();
    const std::size_t faults = file.valueFaults(record, kFaultsNamed - read.faults.size(), texts);
    for (const std::string& fault : texts) {
      read.faults.push_back("record " + std::to_string(number) + ": " + fault);
    }
    read.moreFaults += faults - texts.size();
  };
  for (std::uint64_t at = 0; at < size;) {
    StopIfAsked();
    std::size_t got = 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    cache.Reading(at);
    read.outcome = host::ReadAt(handle, at, buffer.data(), wanted, got);
    if (read.outcome.ok() && got < wanted) read.outcome = host::Outcome{dos_code::kDiskRead, 0};
    if (!read.outcome.ok()) {
      read.failedRecord = (at + got) / file.oldSize + 1;
      break;
    }
    scan.Take(buffer.data(), got, visit);
    at += got;
    // Where the rest of the records can change nothing (no value is looked
    // at, a record without the fixed values is found, and either no size of
    // new records or no old shape is left to weigh), the rest is not read:
    // an old file of a size that is no whole number of new records is read
    // up to its first record.
    const LayoutEvidence sofar = scan.evidence();
    if (file.valueFaults == nullptr && !scan.newValuesHold() &&
        (!sofar.oldShape || size % file.newSize != 0)) {
      read.evidence = LayoutEvidence{size, false, sofar.oldShape};
      return read;
    }
  }
  read.evidence = scan.evidence();
  return read;
}

// A file judged converted, or one whose layout cannot be told: its lines.
void SurveyLeft(FilePlan& plan) {
  const UpgradeFile& file = *plan.file;
  const std::string path = file.path;
  const std::string release = file.releases->to;
  const std::string newRecords = Plural(plan.look.size / file.newSize, "record", "records");
  const std::uint64_t rest = plan.look.size % file.newSize;  // bytes behind the whole records
  switch (plan.layout) {
    case FileLayout::kConverted:
      plan.action = FileAction::kLeave;
      plan.line = path + " is already in the " + release + " layout. Left as it is.";
      plan.notes.push_back(path + ": found, already in the " + release + " layout (" + newRecords +
                           "); it will be left as it is.");
      break;
    case FileLayout::kConvertedWithTail:
      plan.action = FileAction::kLeave;
      plan.line =
          path + " is already in the " + release + " layout, with bytes behind its records. Left as it is.";
      plan.errorLine = path + ": its records are in the " + release + " layout, with " +
                       Plural(rest, "byte", "bytes") +
                       " behind them that make no whole record: left as it is";
      plan.notes.push_back(path + ": found, already in the " + release + " layout (" + newRecords +
                           "), with " + Plural(rest, "byte", "bytes") +
                           " behind them that make no whole record; it will be left as it is.");
      break;
    case FileLayout::kChangedSince:
      plan.action = FileAction::kLeave;
      plan.line = path + " is in the " + release + " layout, changed since. Left as it is.";
      plan.errorLine = path + ": its size is a whole number of " + release +
                       " records and not of older ones, but not every record holds what the "
                       "conversion writes: converted, and changed since (by the game). Left as "
                       "it is; --convert-anyway converts it as an older file";
      plan.notes.push_back(path + ": found, in the " + release + " layout and changed since (" + newRecords +
                           "); it will be left as it is (--convert-anyway converts it as an older file).");
      break;
    case FileLayout::kUncertain: {
      plan.action = FileAction::kUndecided;
      // Either both sizes fit and the records do not tell, or the records
      // fit both and the size does not tell.
      const bool sizeFitsBoth = rest == 0 && plan.look.size % file.oldSize == 0;
      const std::string why =
          sizeFitsBoth ? ": its size fits both layouts, and its records do not tell which one it holds"
                       : ": its records fit both layouts, and its size does not tell which one it holds";
      plan.line = path + " fits both layouts; which one it holds cannot be told. Left as it is.";
      // The upgrade cannot be whole: it ends before the first change, and
      // where no other file would change the run shows the file's line.
      Finding finding = Stopping(path + why,
                                 "convert it with --convert-anyway if you know it holds the older layout, or "
                                 "put your backup back",
                                 Stop::kWarning);
      finding.check =
          path + why + "; it will be left as it is (--convert-anyway converts it as an older file).";
      finding.metBy = &file;
      plan.findings.push_back(finding);
      break;
    }
    case FileLayout::kOld:
      break;
  }
}

// Opens the file for reading and writing, as the conversion does, and closes
// it again untouched.
host::Outcome OpenAsTheConversionDoes(const std::string& dosPath) {
  host::FileHandle handle;
  const host::Outcome opened = host::OpenFile(dosPath, host::OpenMode::kReadWrite, handle);
  if (opened.ok()) host::CloseFile(handle);  // nothing written: nothing changes
  return opened;
}

// A file to convert: what its conversion would meet.
void SurveyOld(const Upgrade& upgrade, FilePlan& plan, const RecordsRead& read) {
  const UpgradeFile& file = *plan.file;
  const std::string path = file.path;
  plan.action = FileAction::kConvert;
  plan.records = plan.look.size / file.oldSize;
  const std::uint64_t rest = plan.look.size % file.oldSize;  // bytes behind the whole records
  plan.notes.push_back(path + ": found, " + Plural(plan.records, "record", "records") + " of the " +
                       FromText(*file.releases, "/") + " layout" +
                       (rest == 0 ? "." : ", and bytes behind them."));
  if (rest != 0) {
    plan.findings.push_back(Finding{path + ": the last " + Plural(rest, "byte makes", "bytes make") +
                                        " no whole record of " + std::to_string(file.oldSize) +
                                        " bytes; the conversion would leave them out.",
                                    "", Stop::kNone});
  }
  if (plan.look.readOnly) {
    Finding finding = WouldFail(upgrade, file, FileStep::kOpenOld, dos_code::kAccessDenied,
                                path + " is read-only", "make it writable (chmod u+w " + path + ")");
    finding.check = path + ": read-only; it cannot be converted.";
    plan.findings.push_back(finding);
  } else if (const host::Outcome erasable = host::EraseAllowed(file.path); !erasable.ok()) {
    // A sticky directory lets only the file's owner (or the directory's)
    // take it away: the converted file could never take its place.
    plan.findings.push_back(
        WouldFail(upgrade, file, FileStep::kErase, erasable.code,
                  path + " cannot be replaced by this account (its directory does not let it "
                         "remove the file)",
                  "run the upgrade as the file's owner"));
  } else if (const host::Outcome opened = OpenAsTheConversionDoes(file.path); !opened.ok()) {
    if (host::HeldByAnotherProcess(opened)) {
      plan.findings.push_back(InUse(path));
    } else {
      plan.findings.push_back(
          WouldFail(upgrade, file, FileStep::kOpenOld, opened.code,
                    path + " cannot be opened for writing by this account (" + HostText(opened) + ")",
                    "give the account that does the work the right to write it"));
    }
  }
  // Each value the new release does not allow is a finding; the first ends
  // the run with the range error, as its conversion would.
  for (std::size_t k = 0; k < read.faults.size(); ++k) {
    plan.findings.push_back(
        Finding{path + ": " + read.faults[k] + ".", k == 0 ? path + ": " + read.faults[0] : "",
                k == 0 ? Stop::kReport : Stop::kNone, k == 0 ? dos_code::kRangeError : 0});
  }
  if (read.moreFaults > 0) {
    plan.findings.push_back(Finding{path + ": and " + Plural(read.moreFaults, "more value", "more values") +
                                        " that " + file.releases->to + " does not allow.",
                                    "", Stop::kNone});
  }
  if (file.mostRecords != 0 && plan.records > file.mostRecords) {
    plan.findings.push_back(
        Finding{path + ": holds " + Grouped(plan.records) + " records, which " + file.releases->to +
                    " does not allow (at most " + Grouped(file.mostRecords) + ").",
                path + ": holds " + std::to_string(plan.records) + " records, which " + file.releases->to +
                    " does not allow (at most " + std::to_string(file.mostRecords) + ")",
                Stop::kReport, dos_code::kRangeError});
  }
  // The temporary file an earlier run left: the conversion removes it and
  // makes its own, where it may.
  using Kind = host::StandingEntry::Kind;
  if (plan.leftover.kind == Kind::kNone) return;
  const std::string line = LeftoverText(file, plan.leftover);
  if (plan.leftover.kind != Kind::kFile) {
    Finding finding = WouldFail(upgrade, file, FileStep::kCreateTmp, dos_code::kAccessDenied,
                                line + ", where the upgrade makes its temporary file", "remove it by hand");
    finding.check = line + "; the upgrade cannot make its temporary file there: remove it by hand.";
    plan.findings.push_back(finding);
  } else if (!host::EraseAllowed(file.tmpPath).ok()) {
    Finding finding =
        WouldFail(upgrade, file, FileStep::kCreateTmp, dos_code::kAccessDenied,
                  line + ", which its directory does not let the upgrade remove", "remove it by hand");
    finding.check = line + "; its directory does not let the upgrade remove it: remove it by hand.";
    plan.findings.push_back(finding);
  } else {
    plan.notes.push_back(line + "; the upgrade removes it and makes its own.");
    plan.leftoverFreed = plan.leftover.freed;
  }
}

}  // namespace

FilePlan SurveyFile(const Upgrade& upgrade, const UpgradeFile& file) {
  EnterStep(Step::kLook, file.path);
  FilePlan plan;
  plan.file = &file;
  const std::string path = file.path;
  host::FileHandle handle;
  plan.look = host::OpenToLook(file.path, handle);
  plan.leftover = host::LookAtEntry(file.tmpPath);
  using Kind = host::RecordFileLook::Kind;
  // A file that is there is converted, or its conversion meets what stops it.
  if (plan.look.kind != Kind::kMissing) plan.action = FileAction::kConvert;
  switch (plan.look.kind) {
    case Kind::kMissing:
      if (plan.look.directoryError != 0) {
        // Not missing: its directory cannot be opened, which the plan names.
        plan.notes.push_back(path + ": cannot be looked at; its directory cannot be opened.");
        return plan;
      }
      SurveyMissing(plan);
      return plan;
    case Kind::kInUse:
      plan.findings.push_back(InUse(path));
      return plan;
    case Kind::kNotAFile:
      plan.findings.push_back(WouldFail(upgrade, file, FileStep::kOpenOld, plan.look.outcome.code,
                                        path + " is " + plan.look.what + ", not a file",
                                        "put the game's file there, or move what stands there away"));
      return plan;
    case Kind::kCannotOpen:
      plan.findings.push_back(
          WouldFail(upgrade, file, FileStep::kOpenOld, plan.look.outcome.code,
                    path + " cannot be read by this account (" + HostText(plan.look.outcome) + ")",
                    "give the account that does the work the right to read and write it"));
      return plan;
    case Kind::kFile:
      break;
  }
  // More new records than a conversion ever writes: no file of its
  // writing, and the limit decides without a read.
  if (file.mostRecords != 0 && plan.look.size / file.newSize > file.mostRecords) {
    host::CloseFile(handle);
    SurveyOld(upgrade, plan, RecordsRead{});
    return plan;
  }
  const RecordsRead read = ReadRecords(file, handle, plan.look.size);
  host::CloseFile(handle);
  if (!read.outcome.ok()) {
    plan.findings.push_back(WouldFail(
        upgrade, file, FileStep::kRead, read.outcome.code,
        path + ": read of record " + std::to_string(read.failedRecord) + " failed: " + HostText(read.outcome),
        "check the disk, which may be failing"));
    return plan;
  }
  plan.layout = JudgeLayout(read.evidence, file.layouts());
  const bool anyway =
      convertAnyway && (plan.layout == FileLayout::kChangedSince || plan.layout == FileLayout::kUncertain);
  if (plan.layout != FileLayout::kOld && !anyway) {
    SurveyLeft(plan);
    // The old file kept aside by a replacement cut once the converted file
    // had its name goes, where it has as many records.
    if (plan.action == FileAction::kLeave) {
      const std::string keptPath = host::KeptPath(file.path);
      const host::StandingEntry kept = host::LookAtEntry(keptPath);
      if (kept.kind == host::StandingEntry::Kind::kFile &&
          kept.size / file.oldSize == plan.look.size / file.newSize) {
        plan.keptIsStale = true;
        plan.notes.push_back(keptPath + ": the old file, kept aside by an interrupted run " +
                             "beside its converted file; the upgrade removes it.");
      }
    }
    // A leftover that is a second name of the file itself (a cut replacement
    // left it) goes; any other is left as it is.
    if (plan.action == FileAction::kLeave && plan.leftover.kind == host::StandingEntry::Kind::kFile &&
        plan.leftover.identity == plan.look.identity) {
      plan.leftoverIsSecondName = true;
      plan.notes.push_back(std::string(file.tmpPath) + ": a second name of " + path +
                           ", left by an earlier run; the upgrade removes it.");
    } else if (plan.leftover.kind != host::StandingEntry::Kind::kNone) {
      plan.notes.push_back(LeftoverText(file, plan.leftover) + "; the upgrade leaves it as it is.");
    }
    return plan;
  }
  SurveyOld(upgrade, plan, read);
  if (anyway) plan.errorLine = path + ": converted as an older file, as --convert-anyway asks";
  return plan;
}

void SetConvertAnyway(bool convert) { convertAnyway = convert; }
