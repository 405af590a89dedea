// Running a program again, weeks after the upgrade or after a cut: a file
// converted by an earlier run is left as it is (and only on firm evidence),
// also once the game has written it since; a file whose layout cannot be
// told is left; a file missing under its name whose temporary file holds
// it converted is put in its place only where the old file that the cut
// left aside proves it whole. Through the built programs, on every file
// they convert.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "disk_snapshot.h"
#include "expected_screens.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::DescribeTree;
using testing_support::PrintTo;
using testing_support::TempDir;

using testing_support::FileNamed;
using testing_support::ProgramOf;
namespace screens = expected_screens;

std::string ProgramFor(const std::string& file) { return ProgramOf(file).path(); }
std::string Release(const std::string& file) { return ProgramOf(file).newRelease; }
std::size_t NewRecordSize(const std::string& file) { return FileNamed(file).newRecord; }

// The old game of the program that converts `file`.
void WriteOldGame(const std::string& file, const std::string& directory) {
  ProgramOf(file).writeGame(directory, {5, {{"NPCS", 3}, {"KING", 3}}}, 61);
}

// `records` old records of `file`, and the file an earlier run converted them to.
Bytes OldFile(const std::string& file, int records) { return testing_support::OldRecords(file, records, 63); }
Bytes Convert(const std::string& file, const Bytes& old) { return testing_support::ConversionOf(file, old); }

std::string ToLower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::string Dat(const std::string& file) { return FileNamed(file).Path(); }
std::string DosPath(const std::string& file) { return FileNamed(file).DosPath(); }

// The stale files of the old release that a complete run's cleanup erases
// are gone.
testing::AssertionResult CleanedUp(const std::string& file, const TempDir& game) {
  for (const std::string& stale : ProgramOf(file).staleFiles) {
    if (Exists(game.At(stale))) return testing::AssertionFailure() << stale << " is still there";
  }
  return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// A file already in the newer layout (an earlier run converted it) is left as
// it is, with a line that says so, and counts as converted: converting it
// again would destroy it. Only firm evidence counts: an old file whose size
// is also a whole number of new records, or a converted file with one record
// that lacks a fixed value, is converted as an old file.

struct LayoutCase {
  const char* name;
  const char* file;  // MAIL, USERS, NPCS, KING
  int records;       // of the newer layout
};

class AlreadyConverted : public testing::TestWithParam<LayoutCase> {};

TEST_P(AlreadyConverted, IsLeftAsItIs) {
  const LayoutCase& c = GetParam();
  const std::string file = c.file;
  TempDir game;
  ProgramOf(file).writeGame(game.path(), {2}, 8);
  const GameFiles old = ReadGameFiles(game.path());
  const Bytes newer = Convert(file, OldFile(file, c.records));
  WriteFile(game.At(Dat(file)), newer);

  const auto run = RunIn(ProgramFor(file), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(screens::AlreadyLine(DosPath(file), Release(file))), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Converting " + DosPath(file)), std::string::npos) << run.output;
  EXPECT_TRUE(ReadFile(game.At(Dat(file))) == newer) << "the converted file changed";
  // The rest of the run goes on: the program's other files are converted,
  // the stale files erased.
  GameFiles expected = ProgramOf(file).ConvertedFrom(old);
  expected.Of(file) = newer;
  // The player buffer then starts empty for the non-player file.
  if (file == "USERS") expected.npcs = Convert("NPCS", old.npcs);
  EXPECT_EQ(DifferencesFrom(game.path(), expected), "");
  EXPECT_TRUE(CleanedUp(file, game));
}

INSTANTIATE_TEST_SUITE_P(Layouts, AlreadyConverted,
                         testing::Values(LayoutCase{"MailFile", "MAIL", 7},
                                         LayoutCase{"UsersFile", "USERS", 9},
                                         LayoutCase{"NpcFile", "NPCS", 4},
                                         LayoutCase{"KingFile", "KING", 13}),
                         testing_support::CaseName());

// Old files that only look converted at first sight are converted.
TEST(AlreadyConvertedOnlyOnFirmEvidence, OldFilesAreConvertedAllTheSame) {
  struct Case {
    const char* name;
    const char* file;
    Bytes bytes;
  };
  // (A converted file changed since, by the game, is never converted again:
  // ChangedSince below.)
  const Case cases[] = {
      // As many old records as a new record has bytes make a whole number of
      // new ones: sizes of both layouts at once.
      {"KingSizeOfBothLayouts", "KING", OldFile("KING", reference::kKingV17)},
      {"MailSizeOfBothLayouts", "MAIL", OldFile("MAIL", reference::kMailV16)},
      {"EmptyKingFile", "KING", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    ProgramOf(c.file).writeGame(game.path(), {1}, 9);
    WriteFile(game.At(Dat(c.file)), c.bytes);
    const auto run = RunIn(ProgramFor(c.file), game.path(), "y ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Converting " + DosPath(c.file)), std::string::npos) << run.output;
    const Bytes expected = Convert(c.file, c.bytes);
    const Bytes got = ReadFile(game.At(Dat(c.file)));
    EXPECT_TRUE(reference::SameConversion(c.file, got, expected))
        << got.size() << " bytes, expected " << expected.size();
  }
}

// A stopped upgrade is finished by running the program again: a read-only
// non-player file is found before the first change (error 103, every file
// as it was); an upgrade whose non-player file was missing converts the
// others and warns; once the file is back, the next run leaves the files
// converted before as they are and converts the rest.
TEST(AlreadyConvertedOnlyOnFirmEvidence, RunningAgainFinishesAStoppedUpgrade) {
  TempDir game;
  testing_support::Convert17().writeGame(game.path(), {4, {{"NPCS", 3}, {"KING", 2}}}, 12);
  const GameFiles old = ReadGameFiles(game.path());
  ASSERT_EQ(chmod(game.At("DATA/NPCS.DAT").c_str(), 0444), 0);

  const auto refused = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(refused.exitCode, 103) << refused.output;
  EXPECT_EQ(DifferencesFrom(game.path(),
                            [&] {
                              GameFiles same = old;
                              same.mail = {};
                              return same;
                            }()),
            "");
  ASSERT_EQ(chmod(game.At("DATA/NPCS.DAT").c_str(), 0644), 0);  // mended, then put aside
  std::filesystem::rename(game.At("DATA/NPCS.DAT"), game.At("NPCS.KEPT"));

  const auto first = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(first.exitCode, 1) << "the non-player file decides: " << first.output;
  std::filesystem::rename(game.At("NPCS.KEPT"), game.At("DATA/NPCS.DAT"));
  const auto second = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find(screens::AlreadyLine("DATA\\USERS.DAT", "0.17") +
                               screens::convert17::Progress("DATA\\NPCS.DAT") + screens::convert17::kDone +
                               screens::AlreadyLine("DATA\\KING.DAT", "0.17")),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("DONE!"), std::string::npos);
  GameFiles expected = Converted(old);
  expected.npcs = Convert("NPCS", old.npcs);  // its run began with an empty buffer
  expected.mail = {};
  EXPECT_EQ(DifferencesFrom(game.path(), expected), "");
}

// ---------------------------------------------------------------------------
// A converted file that the game has written since: some records no longer
// carry what the conversion wrote. Its size is a whole number of new
// records and not of old ones, so it is left as it is; --convert-anyway
// converts it as an older file.

struct ChangedCase {
  std::string name;
  std::string file;
  int records;                       // a size of new records and not of old ones
  std::vector<std::size_t> changed;  // offsets set to 0x7F, in several records
};

class ChangedSince : public testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedSince, IsNeverConvertedAgain) {
  const ChangedCase& c = GetParam();
  TempDir game;
  WriteOldGame(c.file, game.path());
  Bytes converted = Convert(c.file, OldFile(c.file, c.records));
  for (const std::size_t offset : c.changed) converted[offset] = 0x7F;
  ASSERT_FALSE(reference::InNewLayout(c.file, converted)) << "the change left every fixed value";
  ASSERT_EQ(reference::Judge(c.file, converted), reference::Judgement::kChangedSince);
  WriteFile(game.At(Dat(c.file)), converted);

  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(screens::ChangedSinceLine(DosPath(c.file), Release(c.file))), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Converting " + DosPath(c.file)), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("--convert-anyway"), std::string::npos) << run.errors;
  EXPECT_TRUE(ReadFile(game.At(Dat(c.file))) == converted) << "the changed file was touched";
  EXPECT_FALSE(Exists(game.At("DATA/" + c.file + ".TMP")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangedSince,
    testing::Values(
        // The date stamp and the zero behind the subject of two records.
        ChangedCase{"MailStampsRewritten", "MAIL", 40, {33, 5 * reference::kMailV16 + 70}},
        // The appended values (a counter the game now keeps) of two records.
        ChangedCase{"UsersCountersKept",
                    "USERS",
                    5,
                    {reference::kPlayerV16, 3 * reference::kPlayerV17 + reference::kPlayerV16 + 4}},
        ChangedCase{"NpcsTailChanged", "NPCS", 5, {5 * reference::kPlayerV17 - 1}},
        // One byte of a king file of three records.
        ChangedCase{"KingOneByte", "KING", 3, {reference::kKingV17 + 50}}),
    testing_support::CaseName());

TEST(ChangedSince, ConvertAnywayConvertsItAsAnOlderFile) {
  TempDir game;
  WriteOldGame("KING", game.path());
  Bytes changed = Convert("KING", OldFile("KING", 3));
  changed[reference::kKingV17 + 50] = 0x7F;
  WriteFile(game.At(Dat("KING")), changed);

  const testing_support::RunResult run = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_TRUE(ReadFile(game.At(Dat("KING"))) == changed);

  testing_support::RunOptions options;
  options.program = testing_support::Convert17().path();
  options.arguments = {"--convert-anyway"};
  options.directory = game.path();
  options.input = "y ";
  const testing_support::RunResult anyway = testing_support::RunProgram(options);

  EXPECT_EQ(anyway.exitCode, 0) << anyway.output << anyway.errors;
  EXPECT_NE(anyway.output.find("Converting DATA\\KING.DAT"), std::string::npos) << anyway.output;
  EXPECT_NE(anyway.errors.find("converted as an older file, as --convert-anyway asks"), std::string::npos)
      << anyway.errors;
  // 789 bytes read as three 246-byte records and 51 bytes behind them.
  EXPECT_EQ(ReadFile(game.At(Dat("KING"))).size(), 3 * reference::kKingV17);
}

// A file of a size of both layouts whose records carry neither what the
// conversion writes (the game changed one) nor an old record's shape: which
// layout it holds cannot be told. The upgrade cannot be whole: where other
// files would be converted it ends before the first change, every file as
// it was; where none would, the file's line shows and the run warns.
struct UndecidedCase {
  const char* name;
  bool playersConverted;  // the other files of the game are converted already
};

class UndecidedLayout : public testing::TestWithParam<UndecidedCase> {};

TEST_P(UndecidedLayout, IsLeftAndTheRunWarns) {
  TempDir game;
  WriteOldGame("KING", game.path());
  if (GetParam().playersConverted) {
    for (const std::string file : {"USERS", "NPCS"}) {
      WriteFile(game.At(Dat(file)), Convert(file, ReadFile(game.At(Dat(file)))));
    }
  }
  // As many new records as an old one has bytes: the size of as many old
  // ones as a new one has.
  Bytes converted = Convert("KING", OldFile("KING", reference::kKingV16));
  converted[7 * reference::kKingV17 + 50] = 0x7F;
  ASSERT_EQ(reference::Judge("KING", converted), reference::Judgement::kUndecided);
  WriteFile(game.At(Dat("KING")), converted);
  const std::string before = DescribeTree(game.path());

  const testing_support::RunResult run = RunIn(testing_support::Convert17().path(), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_EQ(run.output.find(screens::UndecidedLine("DATA\\KING.DAT")) != std::string::npos,
            GetParam().playersConverted)
      << run.output;
  EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(screens::kWarningLine), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("--convert-anyway"), std::string::npos) << run.errors;
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Games, UndecidedLayout,
                         testing::Values(UndecidedCase{"BesideOldPlayerFiles", false},
                                         UndecidedCase{"BesideConvertedPlayerFiles", true}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// A cut while a file system that cannot replace a name in one step replaced
// one: the old file stands aside under its kept name (its last letter a
// '~'), the converted file is whole under its temporary name, and the name
// itself is missing. The next run puts the temporary file in its place only
// when it can show it whole: the old file kept beside it has as many
// records. It keeps the game's spelling. Any other leftover beside a
// missing name is named and left as it is.

enum class Leftover { kWhole, kFirstRecords, kCutInARecord };

struct CutCase {
  std::string name;
  std::string file;
  Leftover leftover;
  bool kept;       // the old file stands under its kept name
  bool lowerCase;  // the game spells its names in lower case
};

class AfterACut : public testing::TestWithParam<CutCase> {};

TEST_P(AfterACut, TheNextRunPutsInPlaceOnlyWhatItCanShowWhole) {
  const CutCase& c = GetParam();
  TempDir game;
  WriteOldGame(c.file, game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const Bytes converted = Convert(c.file, old.Of(c.file));
  Bytes left = converted;
  const std::size_t record = NewRecordSize(c.file);
  if (c.leftover == Leftover::kFirstRecords) left.resize(record);
  if (c.leftover == Leftover::kCutInARecord) left.resize(left.size() - record / 2);
  const std::string name = c.lowerCase ? ToLower(c.file) : c.file;
  const std::string data = c.lowerCase ? "data" : "DATA";
  if (c.lowerCase) {
    std::filesystem::rename(game.At("DATA"), game.At("data.tmp"));
    std::filesystem::rename(game.At("data.tmp"), game.At(data));
    for (const auto& entry : std::filesystem::directory_iterator(game.At(data))) {
      std::filesystem::rename(entry.path(), entry.path().parent_path() / ToLower(entry.path().filename()));
    }
  }
  const std::string dat = game.At(data + "/" + name + (c.lowerCase ? ".dat" : ".DAT"));
  const std::string keptName = game.At(data + "/" + name + (c.lowerCase ? ".da~" : ".DA~"));
  const std::string tmpName = game.At(data + "/" + name + (c.lowerCase ? ".tmp" : ".TMP"));
  if (c.kept) {
    std::filesystem::rename(dat, keptName);
  } else {
    std::filesystem::remove(dat);
  }
  WriteFile(tmpName, left);
  const std::string before = DescribeTree(game.path());

  const testing_support::RunResult checked = RunWith(ProgramFor(c.file), game.path(), {"--check"});
  const std::string dosDat = DosPath(c.file), dosTmp = "DATA\\" + c.file + ".TMP";
  const bool putInPlace = c.leftover == Leftover::kWhole && c.kept;
  const bool unproven = c.leftover != Leftover::kCutInARecord && !putInPlace;
  EXPECT_EQ(checked.output.find(dosDat + ": missing, but " + dosTmp + " holds it whole") != std::string::npos,
            putInPlace)
      << checked.output;
  EXPECT_EQ(DescribeTree(game.path()), before) << "the check changed something";

  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  if (putInPlace) {
    EXPECT_NE(run.output.find(screens::PutInPlaceLine(dosDat, dosTmp)), std::string::npos) << run.output;
    EXPECT_TRUE(ReadFile(dat) == converted) << "not put in its place, in the game's spelling";
    EXPECT_FALSE(Exists(tmpName));
    EXPECT_FALSE(Exists(keptName)) << "the old file kept aside is removed once the new one stands";
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(CleanedUp(c.file, game)) << "the cleanup did not run";
  } else if (unproven) {
    // Whole converted records that nothing shows to be all of them: named,
    // left, and the run ends before the first change.
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(
        run.errors.find(dosTmp + ", left by an earlier run, cannot be shown to hold " + dosDat + " whole"),
        std::string::npos)
        << run.errors;
    EXPECT_EQ(DescribeTree(game.path()), before);
  } else {
    // A missing file that decides the close ends with the warning; another is skipped.
    EXPECT_EQ(run.exitCode, FileNamed(c.file).decidesTheClose ? 1 : 0) << run.output << run.errors;
    EXPECT_NE(run.output.find(screens::SkipLine(dosDat)), std::string::npos) << run.output;
    EXPECT_TRUE(ReadFile(tmpName) == left) << "another leftover was touched";
    EXPECT_FALSE(Exists(dat));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AfterACut,
    testing::Values(CutCase{"Mail", "MAIL", Leftover::kWhole, true, false},
                    CutCase{"Users", "USERS", Leftover::kWhole, true, false},
                    CutCase{"Npcs", "NPCS", Leftover::kWhole, true, false},
                    CutCase{"King", "KING", Leftover::kWhole, true, false},
                    CutCase{"KingInLowerCase", "KING", Leftover::kWhole, true, true},
                    CutCase{"MailFirstRecordOnlyBesideTheKeptFile", "MAIL", Leftover::kFirstRecords, true,
                            false},
                    CutCase{"KingFirstRecordOnly", "KING", Leftover::kFirstRecords, false, false},
                    CutCase{"MailCutInARecord", "MAIL", Leftover::kCutInARecord, false, false},
                    CutCase{"UsersCutInARecord", "USERS", Leftover::kCutInARecord, false, false}),
    testing_support::CaseName());

// The other states such a cut leaves: the converted file already under its
// name, the old file still under its kept name (the cut came before its
// removal): the next run removes the kept file. The old file under its kept
// name alone, no temporary file beside it (removed by hand): named, left,
// and the run ends before the first change.
struct KeptCase {
  std::string name;
  std::string file;
  bool convertedUnderTheName;
};

class KeptFile : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptFile, IsRemovedBesideItsConvertedFileAndNamedAlone) {
  const KeptCase& c = GetParam();
  TempDir game;
  WriteOldGame(c.file, game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const std::string dat = game.At(Dat(c.file)), kept = game.At(testing_support::FileNamed(c.file).Kept());
  std::filesystem::copy_file(dat, kept);
  if (c.convertedUnderTheName) {
    WriteFile(dat, Convert(c.file, old.Of(c.file)));
  } else {
    std::filesystem::remove(dat);
  }
  const std::string before = DescribeTree(game.path());
  const std::string dosKept = testing_support::FileNamed(c.file).DosKept();

  const testing_support::RunResult checked = RunWith(ProgramFor(c.file), game.path(), {"--check"});
  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  if (c.convertedUnderTheName) {
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_NE(checked.output.find(dosKept + ": the old file, kept aside"), std::string::npos)
        << checked.output;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find(screens::AlreadyLine(DosPath(c.file), Release(c.file))), std::string::npos)
        << run.output;
    EXPECT_FALSE(Exists(kept)) << "the kept file is left beside its converted file";
    EXPECT_TRUE(ReadFile(dat) == Convert(c.file, old.Of(c.file)));
  } else {
    EXPECT_EQ(checked.exitCode, 1) << checked.output;
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find(dosKept + ", the old file kept aside by an interrupted run, stands where " +
                              DosPath(c.file) + " is missing"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(DescribeTree(game.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, KeptFile,
                         testing::Values(KeptCase{"MailBesideItsConvertedFile", "MAIL", true},
                                         KeptCase{"KingBesideItsConvertedFile", "KING", true},
                                         KeptCase{"MailAlone", "MAIL", false},
                                         KeptCase{"UsersAlone", "USERS", false}),
                         testing_support::CaseName());

}  // namespace
