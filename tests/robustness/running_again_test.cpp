// Running a program again, weeks after the upgrade or after a cut: a file
// converted by an earlier run is left as it is (and only on firm evidence),
// also once the game has written it since; a file whose layout cannot be
// told is left; a file missing under its name whose temporary file holds
// it converted is put in its place only where the old file that the cut
// left aside proves it whole. Through the built programs, on every file
// they convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "expected_screens.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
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
      // 263 old king records make 246 whole new ones, 1436 old mail records
      // 1135 new ones: sizes of both layouts at once.
      {"KingSizeOfBothLayouts", "KING", OldFile("KING", 263)},
      {"MailSizeOfBothLayouts", "MAIL", OldFile("MAIL", 1436)},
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

// A stopped upgrade is finished by running the program again: convert17
// whose disk failed under the king file's records leaves the player files
// converted and the king file as it was; the next run leaves the player
// files as they are and converts the king file.
TEST(AlreadyConvertedOnlyOnFirmEvidence, RunningAgainFinishesAStoppedUpgrade) {
  TempDir game;
  testing_support::Convert17().writeGame(game.path(), {4, {{"NPCS", 3}, {"KING", 2}}}, 12);
  const GameFiles old = ReadGameFiles(game.path());

  const auto first = RunIn(testing_support::Convert17().faultyPath(), game.path(), "y ",
                           {{"QUELMYR_FAULTS", "write:KING.TMP:1+:ENOSPC"}});
  EXPECT_EQ(first.exitCode, 1) << first.output;
  ASSERT_TRUE(ReadFile(game.At("DATA/KING.DAT")) == old.king) << "the king file changed";
  const auto second = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find(screens::AlreadyLine("DATA\\USERS.DAT", "0.17") +
                               screens::AlreadyLine("DATA\\NPCS.DAT", "0.17") +
                               screens::convert17::Progress("DATA\\KING.DAT") + screens::convert17::kDone),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("DONE!"), std::string::npos);
  GameFiles expected = Converted(old);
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
        ChangedCase{"UsersCountersKept", "USERS", 5, {1306, 3 * reference::kPlayerV17 + 1310}},
        ChangedCase{"NpcsTailChanged", "NPCS", 5, {4 * reference::kPlayerV17 + 1312}},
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
// layout it holds cannot be told, so it is left, and the upgrade is not whole.
TEST(UndecidedLayout, IsLeftAndTheRunWarns) {
  TempDir game;
  WriteOldGame("KING", game.path());
  // 246 new records: the size of 263 old ones.
  Bytes converted = Convert("KING", OldFile("KING", 246));
  converted[7 * reference::kKingV17 + 50] = 0x7F;
  ASSERT_EQ(reference::Judge("KING", converted), reference::Judgement::kUndecided);
  WriteFile(game.At(Dat("KING")), converted);

  const testing_support::RunResult run = RunIn(testing_support::Convert17().path(), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find(screens::UndecidedLine("DATA\\KING.DAT")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(screens::kWarningLine), std::string::npos) << run.output;
  EXPECT_TRUE(ReadFile(game.At(Dat("KING"))) == converted);
}

// ---------------------------------------------------------------------------
// A cut between the steps of a replacement (on a file system that cannot
// replace a name in one step): the name is missing, the old file stands
// aside under a third name (DATA\X.DA~), and the temporary file holds the
// whole file converted. The next run puts it in its place, removes the
// file kept aside and counts it as converted; a leftover that the kept
// file does not prove whole is left alone, and the upgrade is not whole.

struct CutCase {
  std::string name;
  std::string file;
  bool kept;   // the old file kept aside beside the temporary file
  bool whole;  // the temporary file holds every record, or only the first part
};

class AfterACut : public testing::TestWithParam<CutCase> {};

TEST_P(AfterACut, TheNextRunFinishesWhatTheCutLeft) {
  const CutCase& c = GetParam();
  TempDir game;
  WriteOldGame(c.file, game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const Bytes converted = Convert(c.file, old.Of(c.file));
  Bytes left = converted;
  if (!c.whole) left.resize(left.size() - NewRecordSize(c.file) / 2);
  const std::string kept = "DATA/" + c.file + ".DA~";
  if (c.kept) {
    std::filesystem::rename(game.At(Dat(c.file)), game.At(kept));
  } else {
    std::filesystem::remove(game.At(Dat(c.file)));
  }
  WriteFile(game.At("DATA/" + c.file + ".TMP"), left);
  const bool proven = c.kept && c.whole;

  testing_support::RunOptions options;
  options.program = ProgramFor(c.file);
  options.arguments = {"--check"};
  options.directory = game.path();
  const testing_support::RunResult checked = testing_support::RunProgram(options);
  const std::string dat = DosPath(c.file), tmp = "DATA\\" + c.file + ".TMP";
  EXPECT_EQ(checked.output.find(dat + ": missing, but " + tmp + " holds it whole") != std::string::npos,
            proven)
      << checked.output;

  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  if (proven) {
    EXPECT_NE(run.output.find(screens::PutInPlaceLine(dat, tmp)), std::string::npos) << run.output;
    EXPECT_TRUE(ReadFile(game.At(Dat(c.file))) == converted) << "not put in its place";
    EXPECT_FALSE(Exists(game.At("DATA/" + c.file + ".TMP")));
    EXPECT_FALSE(Exists(game.At(kept))) << "the old file kept aside stays";
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(CleanedUp(c.file, game)) << "the cleanup did not run";
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find(tmp + ", left by an earlier run, cannot be shown to hold " + dat + " whole"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(ReadFile(game.At("DATA/" + c.file + ".TMP")) == left) << "another leftover was touched";
    EXPECT_FALSE(Exists(game.At(Dat(c.file))));
    if (c.kept) {
      EXPECT_TRUE(ReadFile(game.At(kept)) == old.Of(c.file)) << "the old file kept aside changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AfterACut,
                         testing::Values(CutCase{"Mail", "MAIL", true, true},
                                         CutCase{"Users", "USERS", true, true},
                                         CutCase{"Npcs", "NPCS", true, true},
                                         CutCase{"King", "KING", true, true},
                                         CutCase{"MailWithoutTheOldFile", "MAIL", false, true},
                                         CutCase{"KingWithoutTheOldFile", "KING", false, true},
                                         CutCase{"MailPartOfTheRecords", "MAIL", true, false},
                                         CutCase{"UsersPartOfTheRecords", "USERS", true, false}),
                         testing_support::CaseName());

}  // namespace
