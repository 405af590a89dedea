// Hostile input through the built programs: "DATA" as a file, files of
// another layout, king files far beyond 32767 records, names in other
// letter cases (links planted at a temporary path so spelled, two spellings
// of one name), and path components that are links to elsewhere. Each has
// one clear outcome, and nothing is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_snapshot.h"
#include "expected_screens.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using testing_support::PrintTo;

namespace fs = std::filesystem;
using namespace robustness;
using testing_support::TempDir;

using testing_support::ProgramUnderTest;
const std::string kWarning = expected_screens::kWarningLine;

// The names below a directory, links not followed, directories with a "/".
using testing_support::AllEntries;

// ---------------------------------------------------------------------------
// "DATA" is a file: every file counts as missing, nothing is made or erased.

class DataIsAFile : public testing::TestWithParam<const ProgramUnderTest*> {};

TEST_P(DataIsAFile, EveryFileIsSkippedAndNothingIsTouched) {
  const ProgramUnderTest& program = *GetParam();
  TempDir game;
  const Bytes data(5000, 0x42);
  WriteFile(game.At("DATA"), data);
  WriteFile(game.At("ONLINERS.DAT"), Bytes(10, 1));
  const auto before = AllEntries(game.path());

  const auto run = RunIn(program.path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 1) << run.output;
  std::string skipped;
  for (const testing_support::ConvertedFile& file : program.files)
    skipped += expected_screens::SkipLine(file.DosPath());
  EXPECT_TRUE(AfterTheAnswer(run.output).starts_with(skipped + "\n\n" + kWarning)) << run.output;
  EXPECT_TRUE(ReadFile(game.At("DATA")) == data);
  EXPECT_EQ(AllEntries(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, DataIsAFile, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return info.param->name; });

// (A file already in the newer layout is left as it is:
// running_again_test.cpp.)

// A file of random bytes: player records whose narrowed bytes do not fit end
// the run with 201 at the first of them; nothing is read outside a record,
// and the run leaves no temporary file.
TEST(HostileInput, RandomBytesInTheUsersFileEndAtTheFirstRecordOutOfRange) {
  TempDir game;
  gamegen::Random random(99);
  Bytes noise(3 * reference::kPlayerV16 + 500);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random.Next());
  // The first record fits, the second does not.
  for (std::size_t i = 287; i < 302; ++i) noise[i] = static_cast<std::uint8_t>(i % 15);
  noise[63] = 9;
  noise[729] = 10;
  noise[reference::kPlayerV16 + 729] = 200;
  WriteFile(game.At("DATA/USERS.DAT"), noise);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 201) << run.output;
  EXPECT_TRUE(ReadFile(game.At("DATA/USERS.DAT")) == noise);
  EXPECT_FALSE(Exists(game.At("DATA/USERS.TMP"))) << "the failed run left its temporary file";
}

// ---------------------------------------------------------------------------
// A king file far beyond 32767 records, whose count would wrap in 16 bits to
// a small or a negative number: the range error before the first change, and
// every file as it was.

struct KingCountCase {
  const char* name;
  unsigned long long records;
};

class KingFarBeyondTheLimit : public testing::TestWithParam<KingCountCase> {};

TEST_P(KingFarBeyondTheLimit, EndsWith201AndKeepsTheKingFile) {
  const KingCountCase& c = GetParam();
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 1, 0, 8);
  const GameFiles players = ReadGameFiles(game.path());
  const std::string king = game.At("DATA/KING.DAT");
  const Bytes start = gamegen::KingFileV16(2, 8);
  WriteFile(king, start);
  const unsigned long long size = c.records * reference::kKingV16 + 17;
  if (truncate(king.c_str(), static_cast<off_t>(size)) != 0) {
    GTEST_SKIP() << "the file system here cannot hold a sparse file of " << size << " bytes";
  }
  struct stat before {};
  ASSERT_EQ(stat(king.c_str(), &before), 0);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 201) << run.output;
  // Found before the first change: right after the answer.
  EXPECT_TRUE(run.output.ends_with("Yes\n\n" + testing_support::ReportStart(201) +
                                   run.output.substr(run.output.size() - 11)))
      << run.output;
  struct stat after {};
  ASSERT_EQ(stat(king.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::FILE* in = std::fopen(king.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  Bytes head(start.size());
  EXPECT_EQ(std::fread(head.data(), 1, head.size(), in), head.size());
  std::fclose(in);
  EXPECT_TRUE(head == start);
  EXPECT_FALSE(Exists(game.At("DATA/KING.TMP")));
  // The player files, converted before it, stay as they were too.
  EXPECT_TRUE(ReadFile(game.At("DATA/USERS.DAT")) == players.users);
  EXPECT_TRUE(ReadFile(game.At("DATA/NPCS.DAT")) == players.npcs);
}

INSTANTIATE_TEST_SUITE_P(Counts, KingFarBeyondTheLimit,
                         testing::Values(KingCountCase{"WrapsToOne", 65537},
                                         KingCountCase{"WrapsToMinus32768", 98304},
                                         KingCountCase{"WrapsToZero", 131072},
                                         KingCountCase{"BeyondThirtyTwoBits", (1ull << 32) + 3}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Names in other letter cases

// A link planted at the temporary path, spelled in other letters than the
// program spells it: found all the same, refused, and its target untouched.
struct CaseLinkCase {
  const char* name;
  const char* file;  // MAIL or USERS
  const char* old;   // the old file as the game spells it
  const char* link;  // the planted link
};

class LinkInOtherLetters : public testing::TestWithParam<CaseLinkCase> {};

TEST_P(LinkInOtherLetters, IsRefusedAndItsTargetUntouched) {
  const CaseLinkCase& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const ProgramUnderTest& program = testing_support::ProgramOf(c.file);
  const Bytes old = testing_support::OldRecords(c.file, 3, 4);
  WriteFile(game.At(c.old), old);
  const Bytes precious(333, 0x77);
  WriteFile(elsewhere.At("precious.dat"), precious);
  fs::create_symlink(elsewhere.At("precious.dat"), game.At(c.link));

  const auto run = RunIn(program.path(), game.path(), "y");

  EXPECT_TRUE(ReadFile(elsewhere.At("precious.dat")) == precious) << "written through the link";
  EXPECT_TRUE(fs::is_symlink(game.At(c.link)));
  EXPECT_TRUE(ReadFile(game.At(c.old)) == old) << "the old file changed";
  if (program.onFailure == ProgramUnderTest::OnFailure::kRuntimeError) {
    EXPECT_EQ(run.exitCode, 5) << run.output;
  } else {
    namespace screens17 = expected_screens::convert17;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("..." + screens17::alert::Create(screens17::TemporaryAlertName(c.file))),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(kWarning), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkInOtherLetters,
    testing::Values(CaseLinkCase{"MailLowerCase", "MAIL", "data/mail.dat", "data/mail.tmp"},
                    CaseLinkCase{"MailMixedCase", "MAIL", "DATA/MAIL.DAT", "DATA/Mail.Tmp"},
                    CaseLinkCase{"UsersLowerCase", "USERS", "data/users.dat", "data/users.tmp"},
                    CaseLinkCase{"UsersMixedCase", "USERS", "Data/Users.Dat", "Data/USERS.tmp"}),
    testing_support::CaseName());

// Two spellings of one name: the exact spelling is converted, the other is
// left as it was.
TEST(HostileInput, OfTwoSpellingsTheExactOneIsConvertedTheOtherKept) {
  TempDir game;
  const Bytes exact = gamegen::PlayerFileV16(2, 5);
  const Bytes other = gamegen::PlayerFileV16(3, 6);
  WriteFile(game.At("DATA/USERS.DAT"), exact);
  WriteFile(game.At("DATA/users.dat"), other);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 1) << "no non-player file: the warning" << run.output;
  Bytes carry(reference::kPlayerV17, 0);
  EXPECT_TRUE(ReadFile(game.At("DATA/USERS.DAT")) == reference::PlayerFile(exact, carry));
  EXPECT_TRUE(ReadFile(game.At("DATA/users.dat")) == other);
  EXPECT_EQ(AllEntries(game.path()), (std::vector<std::string>{"DATA/", "DATA/USERS.DAT", "DATA/users.dat"}));
}

// ---------------------------------------------------------------------------
// A path component that is a link to elsewhere

// "DATA" a link to the real data directory: the files are converted where
// the link leads, beside themselves, and the link stays a link.
TEST(HostileInput, DataDirectoryThatIsALinkIsFollowed) {
  TempDir game;
  TempDir disk;
  const Bytes users = gamegen::PlayerFileV16(3, 12);
  const Bytes king = gamegen::KingFileV16(4, 12);
  WriteFile(disk.At("quelmyr/USERS.DAT"), users);
  WriteFile(disk.At("quelmyr/KING.DAT"), king);
  WriteFile(disk.At("quelmyr/NPCS.DAT"), {});
  fs::create_directory_symlink(disk.At("quelmyr"), game.At("DATA"));

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_symlink(game.At("DATA")));
  Bytes playerCarry(reference::kPlayerV17, 0), kingCarry(reference::kKingV17, 0);
  EXPECT_TRUE(ReadFile(disk.At("quelmyr/USERS.DAT")) == reference::PlayerFile(users, playerCarry));
  EXPECT_TRUE(ReadFile(disk.At("quelmyr/KING.DAT")) == reference::KingFile(king, kingCarry));
  EXPECT_EQ(AllEntries(disk.path()), (std::vector<std::string>{"quelmyr/", "quelmyr/KING.DAT",
                                                               "quelmyr/NPCS.DAT", "quelmyr/USERS.DAT"}));
}

// The old file a link to a file elsewhere: the link is what the game
// directory holds, so the link is what gets replaced; the file it led to is
// never written and keeps the old records, so nothing is lost.
struct OldLinkCase {
  const char* name;
  const char* file;  // MAIL or USERS, the only file of the game
};

class OldFileThatIsALink : public testing::TestWithParam<OldLinkCase> {};

TEST_P(OldFileThatIsALink, IsReplacedByTheConvertedFileAndItsTargetKept) {
  const OldLinkCase& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const testing_support::ConvertedFile& file = testing_support::FileNamed(c.file);
  const Bytes old = testing_support::OldRecords(c.file, 3, 13);
  WriteFile(elsewhere.At("real.dat"), old);
  fs::create_directories(game.At("DATA"));
  fs::create_symlink(elsewhere.At("real.dat"), game.At(file.Path()));

  const auto run = RunIn(testing_support::ProgramOf(c.file).path(), game.path(), "y");

  // Alone in the game, it closes without the warning when it decides the close.
  EXPECT_EQ(run.exitCode, file.decidesTheClose ? 0 : 1) << run.output;
  EXPECT_TRUE(ReadFile(elsewhere.At("real.dat")) == old) << "the file behind the link was written";
  EXPECT_FALSE(fs::is_symlink(game.At(file.Path())));
  EXPECT_TRUE(reference::SameConversion(c.file, ReadFile(game.At(file.Path())),
                                        testing_support::ConversionOf(c.file, old)));
}

INSTANTIATE_TEST_SUITE_P(Links, OldFileThatIsALink,
                         testing::Values(OldLinkCase{"MailFile", "MAIL"}, OldLinkCase{"UsersFile", "USERS"}),
                         testing_support::CaseName());

}  // namespace
