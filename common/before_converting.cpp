/*
 * Decides for one file whether to convert it, leave it or report it missing, and finishes an
 * interrupted run by renaming its complete temporary file into place. LookBeforeConverting first
 * tests that the file exists, then goes by JudgeLayout; the outcome carries a short text, while
 * more detailed lines go to the diagnostics. SetConvertAnyway sets a flag for the whole process,
 * so it must be called before the look it is meant to affect.
 */
#include "before_converting.h"

#include "console_kit.h"
#include "host/diagnostics.h"
#include "io_result.h"
#include "new_layout.h"
#include "record_file.h"

namespace {

bool convertAnyway = false;

// Gives the temporary file the old file's name; false, with the line on
// standard error, when the host refuses.
bool PutInPlace(const UpgradeFile& file) {
  RecordFile leftover;
  leftover.Bind(file.tmpPath);
  leftover.Rename(file.path);
  // Rename's result is not read directly; a refusal shows up as a code other than 0 from
  // TakeIoFailure.
  const IoFailure failure = TakeIoFailure();
  if (failure.code != 0) {
    host::WriteDiagnostic(DescribeFailure(failure) + "; " + file.path + " stays missing");
    return false;
  }
  host::WriteDiagnostic(std::string(file.path) + " was missing, and " + file.tmpPath +
                        " held it whole in the " + file.releases->to +
                        " layout, as an interrupted run left it: put in its place");
  return true;
}

}  // namespace

void SetConvertAnyway(bool convert) { convertAnyway = convert; }
bool ConvertAnyway() { return convertAnyway; }

FileOutcome LookBeforeConverting(const UpgradeFile& file) {
  using Kind = FileOutcome::Kind;
  const std::string path = file.path;
  const std::string release = file.releases->to;
  if (!FileExists(file.path)) {
    // The rename is tried only when the temporary file passes the record test; if either fails,
    // the file counts as missing.
    if (HoldsOnlyNewRecords(file.tmpPath, file.newSize, file.isNew) && PutInPlace(file)) {
      return {Kind::kLeft, path + " was left converted as " + file.tmpPath + ". Put in its place."};
    }
    return {Kind::kMissing, ""};
  }
  switch (JudgeLayout(file.path, file.layouts())) {
    case FileLayout::kOld:
      return {Kind::kConvert, ""};
    case FileLayout::kConverted:
      return {Kind::kLeft, path + " is already in the " + release + " layout. Left as it is."};
    case FileLayout::kChangedSince:
      // Leaving the switch leads to the forced conversion at the end. Only the two doubtful
      // layouts do this: a file judged kConverted is left even with the flag set.
      if (convertAnyway) break;
      host::WriteDiagnostic(path + ": its size is a whole number of " + release +
                            " records and not of older ones, but not every record holds what the "
                            "conversion writes: converted, and changed since (by the game). Left as "
                            "it is; --convert-anyway converts it as an older file");
      return {Kind::kLeft, path + " is in the " + release + " layout, changed since. Left as it is."};
    case FileLayout::kUncertain:
      if (convertAnyway) break;
      host::WriteDiagnostic(path +
                            ": its size fits both layouts, and its records do not tell which "
                            "one it holds. Left as it is; --convert-anyway converts it as an older file");
      return {Kind::kUndecided,
              path + " fits both layouts; which one it holds cannot be told. Left as it is."};
  }
  host::WriteDiagnostic(path + ": converted as an older file, as --convert-anyway asks");
  return {Kind::kConvert, ""};
}
