// Running a program again, weeks after the upgrade or after a cut: a file
// converted by an earlier run is never converted again, also once the game
// has written it since; a file whose layout cannot be told is left; a file
// missing under its name whose temporary file holds it whole, converted, is
// put in its place. Through the built programs, on every file they convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using namespace robustness;
using testing_support::PrintTo;
using testing_support::TempDir;

bool IsMail(const std::string& file) { return file == "MAIL"; }

std::string ProgramFor(const std::string& file) {
  return IsMail(file) ? testing_support::Convert16().path() : testing_support::Convert17().path();
}

std::string Release(const std::string& file) { return IsMail(file) ? "0.16" : "0.17"; }

std::size_t NewRecordSize(const std::string& file) {
  return IsMail(file) ? reference::kMailV16 : file == "KING" ? reference::kKingV17 : reference::kPlayerV17;
}

// The old game of the program that converts `file`.
void WriteOldGame(const std::string& file, const std::string& directory) {
  if (IsMail(file)) {
    gamegen::WriteGameV15(directory, 5, 61);
  } else {
    gamegen::WritePlayerFilesV16(directory, 5, 3, 3, 62);
  }
}

// `records` old records of `file`, and the file an earlier run converted them to.
Bytes OldFile(const std::string& file, int records) {
  if (IsMail(file)) return gamegen::MailFileV15(records, 63);
  if (file == "KING") return gamegen::KingFileV16(records, 64);
  return gamegen::PlayerFileV16(records, 65);
}

Bytes Convert(const std::string& file, const Bytes& old) {
  Bytes carry(NewRecordSize(file), 0);
  if (IsMail(file)) return reference::MailFile(old, carry, "031126");
  if (file == "KING") return reference::KingFile(old, carry);
  return reference::PlayerFile(old, carry);
}

std::string Dat(const std::string& file) { return "DATA/" + file + ".DAT"; }

// ---------------------------------------------------------------------------
// A converted file that the game has written since: some records no longer
// carry what the conversion wrote. Its size is a whole number of new
// records and not of old ones, so it is left as it is; --convert-anyway
// converts it as an older file.

struct ChangedCase {
  std::string name;
  std::string file;
  int records;  // a size of new records and not of old ones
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
  WriteAll(game.At(Dat(c.file)), converted);

  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  const std::string line = "DATA\\" + c.file + ".DAT is in the " + Release(c.file) + " layout, changed since. Left as it is.\n";
  EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Converting DATA\\" + c.file), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("--convert-anyway"), std::string::npos) << run.errors;
  EXPECT_TRUE(ReadAll(game.At(Dat(c.file))) == converted) << "the changed file was touched";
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
        // The one byte of the king file of three records.
        ChangedCase{"KingOneByte", "KING", 3, {reference::kKingV17 + 50}}),
    testing_support::CaseName());

TEST(ChangedSince, ConvertAnywayConvertsItAsAnOlderFile) {
  TempDir game;
  WriteOldGame("KING", game.path());
  Bytes changed = Convert("KING", OldFile("KING", 3));
  changed[reference::kKingV17 + 50] = 0x7F;
  WriteAll(game.At(Dat("KING")), changed);

  const testing_support::RunResult run = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_TRUE(ReadAll(game.At(Dat("KING"))) == changed);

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
  EXPECT_EQ(ReadAll(game.At(Dat("KING"))).size(), 3 * reference::kKingV17);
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
  WriteAll(game.At(Dat("KING")), converted);

  const testing_support::RunResult run = RunIn(testing_support::Convert17().path(), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find("DATA\\KING.DAT fits both layouts; which one it holds cannot be told. Left as it is.\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Something went wrong!"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadAll(game.At(Dat("KING"))) == converted);
}

// ---------------------------------------------------------------------------
// A cut between the erase and the rename (on a file system that cannot
// replace a name): the name is missing, and the temporary file holds the
// whole file converted. The next run puts it in its place and counts it as
// converted; any other leftover is left alone.

struct CutCase {
  std::string name;
  std::string file;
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
  std::filesystem::remove(game.At(Dat(c.file)));
  WriteAll(game.At("DATA/" + c.file + ".TMP"), left);

  testing_support::RunOptions options;
  options.program = ProgramFor(c.file);
  options.arguments = {"--check"};
  options.directory = game.path();
  const testing_support::RunResult checked = testing_support::RunProgram(options);
  const std::string dat = "DATA\\" + c.file + ".DAT", tmp = "DATA\\" + c.file + ".TMP";
  if (c.whole) {
    EXPECT_NE(checked.output.find(dat + ": missing, but " + tmp + " holds it whole"), std::string::npos)
        << checked.output;
  }

  const testing_support::RunResult run = RunIn(ProgramFor(c.file), game.path(), "y ");

  if (c.whole) {
    EXPECT_NE(run.output.find(dat + " was left converted as " + tmp + ". Put in its place.\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(ReadAll(game.At(Dat(c.file))) == converted) << "not put in its place";
    EXPECT_FALSE(Exists(game.At("DATA/" + c.file + ".TMP")));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    if (IsMail(c.file)) {
      EXPECT_FALSE(Exists(game.At("ONLINERS.DAT"))) << "the cleanup did not run";
    }
  } else {
    // A missing mail file ends with the warning; a missing users file is skipped.
    EXPECT_EQ(run.exitCode, IsMail(c.file) ? 1 : 0) << run.output << run.errors;
    EXPECT_NE(run.output.find(dat + " not found. Skipped."), std::string::npos) << run.output;
    EXPECT_TRUE(ReadAll(game.At("DATA/" + c.file + ".TMP")) == left) << "another leftover was touched";
    EXPECT_FALSE(Exists(game.At(Dat(c.file))));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AfterACut,
                         testing::Values(CutCase{"Mail", "MAIL", true}, CutCase{"Users", "USERS", true},
                                         CutCase{"Npcs", "NPCS", true}, CutCase{"King", "KING", true},
                                         CutCase{"MailPartOfTheRecords", "MAIL", false},
                                         CutCase{"UsersPartOfTheRecords", "USERS", false}),
                         testing_support::CaseName());

}  // namespace
