// What failed, and where, on standard error: each run-time error report and
// each File-Alert has one line there that names the file, the operation, the
// record that failed and the host's own error text; a value out of range
// names the field, the byte, its value and its range; bytes that make no
// whole record get a warning. A file that the look before the first change
// finds unusable is named with what is wrong with it and that nothing was
// touched.
// The screen on standard output stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>

#include "expected_screens.h"
#include "named_case.h"
#include "programs.h"
#include "record_file.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::PrintTo;

struct ErrorCase {
  std::string name;
  const ProgramUnderTest* program;
  void (*make)(const std::string& game);  // the game, with what goes wrong in it
  std::string faults;                     // a fault plan for the test-only build, or ""
  int exitCode;
  std::string errors;  // pattern of all of standard error
};

const ProgramUnderTest* const k16 = &testing_support::Convert16();
const ProgramUnderTest* const k17 = &testing_support::Convert17();
void Game15(const std::string& game) { k16->writeGame(game, {300}, 5); }
// The mail records that fill the first run of records written behind
// (record_file.h) but for the last one's end, which the next run writes.
int MailInTheFirstRun() {
  return static_cast<int>(kWriteRunSize / testing_support::FileNamed("MAIL").newRecord) + 1;
}
// A game whose mail reaches past that run.
void Game15PastARun(const std::string& game) { k16->writeGame(game, {MailInTheFirstRun() + 100}, 5); }
void Game16(const std::string& game) { k17->writeGame(game, {3, {{"NPCS", 2}}}, 6); }

const std::string kPlace = testing_support::kReportAddress;

// The line of a failed run that removes the temporary file it made of `file`.
std::string Removed(const std::string& program, const std::string& file) {
  return Literal(program + ": DATA/" + file + ".TMP, which this run made and could not finish, is removed\n");
}

// The line of a rename whose file stands under its name, converted, and
// whose directory could not be synced (an I/O error), without its end.
std::string InPlaceLine(const std::string& program, const std::string& file) {
  return program + ": DATA\\" + file +
         ".DAT is converted and in place under its name, but its directory could not be synced "
         "(Input/output error): a power loss now could lose the rename; running the program again leaves "
         "the file as it is";
}

std::vector<ErrorCase> Cases() {
  return {
      // Found by the look: one line, the run-time error's.
      {"ReadOnlyMailFile", k16,
       [](const std::string& game) {
         Game15(game);
         chmod((game + "/DATA/MAIL.DAT").c_str(), 0444);
       },
       "", 5,
       Literal("convert16: DATA\\MAIL.DAT is read-only. No file was touched. Make it writable (chmod u+w "
               "DATA\\MAIL.DAT), then run the program again.\n"
               "convert16: DATA\\MAIL.DAT: open failed: access denied (runtime error 005)\n")},
      // The record that failed, never one past the last: the first record
      // of the write-out that met the full disk.
      {"MailWriteOnAFullDisk", k16, Game15, "write:MAIL.TMP:1+:ENOSPC", 101,
       Literal("convert16: DATA\\MAIL.TMP: write of record 1 failed: No space left on device (runtime error "
               "101)\n") +
           Removed("convert16", "MAIL")},
      // The second write-out, at the Flush after the last record, begins
      // inside the record that the first run ends inside: that record's is
      // the failed write.
      {"MailLastWriteOutOnAFullDisk", k16, Game15PastARun, "write:MAIL.TMP:2+@copy:ENOSPC", 101,
       Literal("convert16: DATA\\MAIL.TMP: write of record " + std::to_string(MailInTheFirstRun()) +
               " failed: No space left on device (runtime error 101)\n") +
           Removed("convert16", "MAIL")},
      // A full disk ends the file's conversion at its first failed write,
      // with the count of the records that were not written.
      {"KingConversionEndsAtAFullDisk", k17, Game16, "write:KING.TMP:1+:ENOSPC", 1,
       Literal("convert17: DATA\\KING.TMP: write of record 1 failed: No space left on device (File-Alert)\n"
               "convert17: DATA\\KING.TMP: 3 of 3 records were not written (No space left on device): the "
               "conversion of DATA\\KING.DAT ends here, and it is left as it was\n") +
           Removed("convert17", "KING")},
      // Found before the first change: no temporary file is made.
      {"PlayerValueOutOfRange", k17,
       [](const std::string& game) {
         Game16(game);
         Bytes npcs = ReadFile(game + "/DATA/NPCS.DAT");
         npcs[reference::kPlayerV16 + 729] = 11;  // record 2, byte13: 0..10
         WriteFile(game + "/DATA/NPCS.DAT", npcs);
       },
       "", 201,
       Literal("convert17: DATA\\NPCS.DAT: record 2: field byte13, the byte at offset 729, holds 11, which "
               "0.17 does not allow (0 to 10) (runtime error 201)\n")},
      {"KingFileBeyondTheLimit", k17,
       [](const std::string& game) {
         Game16(game);
         std::filesystem::resize_file(game + "/DATA/KING.DAT", 40000 * reference::kKingV16);
       },
       "", 201,
       Literal("convert17: DATA\\KING.DAT: holds 40000 records, which 0.17 does not allow (at most "
               "32767) (runtime error 201)\n")},
      // The first read of the conversion's copy: the look before the first
      // change reads the file first.
      // A read that the disk fails ends the file's conversion at its alert.
      {"ReadFailureIsAFileAlert", k17, Game16, "read:USERS.DAT:1@copy:EIO", 1,
       Literal("convert17: DATA\\USERS.DAT: read of record 1 failed: Input/output error (File-Alert)\n"
               "convert17: DATA\\USERS.DAT: 3 of 3 records were not converted (Input/output error): the "
               "conversion of DATA\\USERS.DAT ends here, and it is left as it was\n") +
           Removed("convert17", "USERS")},
      // The rename took place and only the sync of its directory failed:
      // the line says that the file is in place, and the failure stands.
      {"RenamedMailFileWhoseDirectorySyncFails", k16, Game15, "fsync:DATA:1@put-in-place:EIO", 162,
       Literal(InPlaceLine("convert16", "MAIL") + " (runtime error 162)\n")},
      {"RenamedUsersFileWhoseDirectorySyncFails", k17, Game16, "fsync:DATA:1@put-in-place/USERS.DAT:EIO", 1,
       Literal(InPlaceLine("convert17", "USERS") + " (File-Alert)\n")},
      {"BytesThatMakeNoWholeRecord", k17,
       [](const std::string& game) {
         Game16(game);
         Bytes king = ReadFile(game + "/DATA/KING.DAT");
         king.resize(king.size() + 100, 0x41);
         WriteFile(game + "/DATA/KING.DAT", king);
       },
       "", 0,
       Literal("convert17: DATA\\KING.DAT: warning: the last 100 bytes make no whole record of " +
               std::to_string(reference::kKingV16) + " bytes; a conversion leaves them out\n")},
  };
}

class ErrorLines : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorLines, SayWhatFailedAndWhere) {
  const ErrorCase& c = GetParam();
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  c.make(game);
  Environment environment;
  std::string program = c.program->path();
  if (!c.faults.empty()) {
    program = c.program->faultyPath();
    environment = {{"QUELMYR_FAULTS", c.faults}};
  }
  const testing_support::RunResult run = RunIn(program, game, "y ", environment);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  EXPECT_TRUE(std::regex_match(run.errors, std::regex(c.errors))) << run.errors;
  EXPECT_EQ(run.output.find(c.program->name + ":"), std::string::npos) << "the lines are not on the screen";
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLines, testing::ValuesIn(Cases()), testing_support::CaseName());

// A rename that took place, whose directory could not then be synced, also
// where the name could not be replaced in one step and the old file stepped
// aside first: the run fails as it did, its line says that the file is in
// place, and running the program again leaves that file as it is and
// finishes the upgrade.
struct UnsyncedCase {
  std::string name;
  const ProgramUnderTest* program;
  std::string file;
  std::string faults;
  int exitCode;
  std::string end;            // of the line
  bool steppedAside = false;  // the old file stays under its kept name for the next run to remove
};

class UnsyncedRename : public testing::TestWithParam<UnsyncedCase> {};

TEST_P(UnsyncedRename, LeavesTheFileInPlaceForTheNextRun) {
  const UnsyncedCase& c = GetParam();
  testing_support::TempDir scratch;
  const std::string game = scratch.At("game");
  c.program == k16 ? Game15(game) : Game16(game);
  const GameFiles converted = c.program->ConvertedFrom(ReadGameFiles(game));
  const std::string path = game + "/DATA/" + c.file + ".DAT";

  const testing_support::RunResult failed =
      RunIn(c.program->faultyPath(), game, "y ", {{"QUELMYR_FAULTS", c.faults}});
  EXPECT_EQ(failed.exitCode, c.exitCode) << failed.output << failed.errors;
  EXPECT_NE(failed.errors.find(InPlaceLine(c.program->name, c.file) + c.end + "\n"), std::string::npos)
      << failed.errors;
  EXPECT_EQ(failed.errors.find("rename to"), std::string::npos) << failed.errors;
  const Bytes inPlace = ReadFile(path);
  EXPECT_EQ(inPlace.size(), converted.Of(c.file).size()) << "not converted in place";

  const testing_support::RunResult again = RunIn(c.program->path(), game, "y ");
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_NE(again.output.find("DATA\\" + c.file + ".DAT is already in the " + c.program->newRelease +
                              " layout. Left as it is."),
            std::string::npos)
      << again.output;
  EXPECT_TRUE(ReadFile(path) == inPlace) << "the next run changed the converted file";
  EXPECT_EQ(again.errors.find("the old file kept aside by an interrupted run beside its converted file, is "
                              "removed") != std::string::npos,
            c.steppedAside)
      << again.errors;
  EXPECT_EQ(DifferencesFrom(game, converted), "") << again.output << again.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Renames, UnsyncedRename,
    testing::Values(UnsyncedCase{"Convert16", k16, "MAIL", "fsync:DATA:1@put-in-place:EIO", 162,
                                 " (runtime error 162)"},
                    UnsyncedCase{"Convert17", k17, "USERS", "fsync:DATA:1@put-in-place/USERS.DAT:EIO", 1,
                                 " (File-Alert)"},
                    // The old file steps aside (a sync), the file takes the name, and the
                    // sync after that fails: the kept file stays beside it until the next run.
                    UnsyncedCase{"Convert16SteppingAside", k16, "MAIL",
                                 "rename:MAIL.TMP:1:EPERM;fsync:DATA:2@put-in-place:EIO", 162,
                                 " (runtime error 162)", true},
                    UnsyncedCase{"Convert17SteppingAside", k17, "KING",
                                 "rename:KING.TMP:1:EPERM;fsync:DATA:2@put-in-place/KING.DAT:EIO", 1,
                                 " (File-Alert)", true}),
    testing_support::CaseName());

// A converted file left under its temporary name, beside the old file kept
// aside, is put in its place; where the directory then cannot be synced the
// file stands under its name all the same: the screen shows it put in
// place, the line says so (never that it stays missing), the run ends with
// the warning, and running the program again leaves the file as it is and
// removes the old file kept aside. (The files after it are converted from a
// record buffer that no conversion of this file has filled: only this
// file is compared with the reference.)
TEST(UnsyncedPutInPlace, SaysTheFileIsInPlaceAndTheNextRunFinishes) {
  for (const auto& [program, file] :
       {std::pair{k16, std::string("MAIL")}, std::pair{k17, std::string("USERS")}}) {
    SCOPED_TRACE(program->name);
    testing_support::TempDir scratch;
    const std::string game = scratch.At("game");
    program == k16 ? Game15(game) : Game16(game);
    const GameFiles converted = program->ConvertedFrom(ReadGameFiles(game));
    const std::string dat = game + "/DATA/" + file + ".DAT";
    std::filesystem::rename(dat, game + "/DATA/" + file + ".DA~");
    WriteFile(game + "/DATA/" + file + ".TMP", converted.Of(file));

    const testing_support::RunResult failed =
        RunIn(program->faultyPath(), game, "y ", {{"QUELMYR_FAULTS", "fsync:DATA:1@leftover:EIO"}});
    EXPECT_EQ(failed.exitCode, 1) << failed.output << failed.errors;
    const std::string dosDat = "DATA\\" + file + ".DAT", dosTmp = "DATA\\" + file + ".TMP";
    EXPECT_NE(failed.output.find(expected_screens::PutInPlaceLine(dosDat, dosTmp)), std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.output.find("not found. Skipped."), std::string::npos) << failed.output;
    EXPECT_NE(failed.errors.find(program->name + ": " + dosDat +
                                 " was missing and is now in place under its name, from " + dosTmp +
                                 ", but the step after the rename failed (Input/output error)"),
              std::string::npos)
        << failed.errors;
    EXPECT_EQ(failed.errors.find("stays missing"), std::string::npos) << failed.errors;
    EXPECT_TRUE(ReadFile(dat) == converted.Of(file)) << "not in place";

    const testing_support::RunResult again = RunIn(program->path(), game, "y ");
    EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
    EXPECT_NE(
        again.output.find(dosDat + " is already in the " + program->newRelease + " layout. Left as it is."),
        std::string::npos)
        << again.output;
    EXPECT_TRUE(ReadFile(dat) == converted.Of(file)) << "the next run changed the converted file";
    EXPECT_FALSE(std::filesystem::exists(game + "/DATA/" + file + ".DA~")) << again.errors;
    EXPECT_FALSE(std::filesystem::exists(game + "/DATA/" + file + ".TMP")) << again.errors;
  }
}

}  // namespace
