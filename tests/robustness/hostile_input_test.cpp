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

std::string Program(bool mail) {
  return mail ? testing_support::Convert16().path() : testing_support::Convert17().path();
}

const std::string kWarning = "Something went wrong! Replace your backup and repeat the process.";

// The names below a directory, links not followed, directories with a "/".
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), directory).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// "DATA" is a file: every file counts as missing, nothing is made or erased.

class DataIsAFile : public testing::TestWithParam<bool> {};

TEST_P(DataIsAFile, EveryFileIsSkippedAndNothingIsTouched) {
  const bool mail = GetParam();
  TempDir game;
  const Bytes data(5000, 0x42);
  WriteAll(game.At("DATA"), data);
  WriteAll(game.At("ONLINERS.DAT"), Bytes(10, 1));
  const auto before = Entries(game.path());

  const auto run = RunIn(Program(mail), game.path(), "y");

  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string skipped = mail ? "DATA\\MAIL.DAT not found. Skipped.\n"
                                   : "DATA\\USERS.DAT not found. Skipped.\nDATA\\NPCS.DAT not found. Skipped.\n"
                                     "DATA\\KING.DAT not found. Skipped.\n";
  EXPECT_TRUE(AfterTheAnswer(run.output).starts_with(skipped + "\n\n" + kWarning)) << run.output;
  EXPECT_TRUE(ReadAll(game.At("DATA")) == data);
  EXPECT_EQ(Entries(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, DataIsAFile, testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "convert16" : "convert17"); });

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

// The file concerned in the newer layout, made from the older by the layouts.
Bytes NewerFile(const std::string& file, int records) {
  Bytes carry(file == "MAIL" ? reference::kMailV16 : file == "KING" ? reference::kKingV17 : reference::kPlayerV17, 0);
  if (file == "MAIL") return reference::MailFile(gamegen::MailFileV15(records, 3), carry, "010190");
  if (file == "KING") return reference::KingFile(gamegen::KingFileV16(records, 3), carry);
  return reference::PlayerFile(gamegen::PlayerFileV16(records, 3), carry);
}

std::string Release(const std::string& file) { return file == "MAIL" ? "0.16" : "0.17"; }

TEST_P(AlreadyConverted, IsLeftAsItIs) {
  const LayoutCase& c = GetParam();
  const std::string file = c.file;
  const bool mail = file == "MAIL";
  TempDir game;
  if (mail) {
    gamegen::WriteGameV15(game.path(), 1, 8);
  } else {
    gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 8);
  }
  const GameFiles old = ReadGameFiles(game.path());
  const std::string dat = "DATA/" + file + ".DAT";
  const Bytes newer = NewerFile(file, c.records);
  WriteAll(game.At(dat), newer);

  const auto run = RunIn(Program(mail), game.path(), "y ");

  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string line = "DATA\\" + file + ".DAT is already in the " + Release(file) +
                           " layout. Left as it is.\n";
  EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Converting DATA\\" + file), std::string::npos) << run.output;
  EXPECT_TRUE(ReadAll(game.At(dat)) == newer) << "the converted file changed";
  // The rest of the run goes on: convert17's other files are converted,
  // convert16 erases the stale files.
  GameFiles expected = ConvertedBy(mail ? "convert16" : "convert17", old);
  (mail ? expected.mail : file == "USERS" ? expected.users : file == "NPCS" ? expected.npcs : expected.king) = newer;
  if (!mail) {
    // The player buffer then starts empty for the non-player file.
    Bytes carry(reference::kPlayerV17, 0);
    if (file == "USERS") expected.npcs = reference::PlayerFile(old.npcs, carry);
  }
  EXPECT_EQ(DifferencesFrom(game.path(), expected), "");
  if (mail) {
    EXPECT_FALSE(Exists(game.At("ONLINERS.DAT"))) << "the stale files are erased";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AlreadyConverted,
    testing::Values(LayoutCase{"MailFile", "MAIL", 7}, LayoutCase{"UsersFile", "USERS", 9},
                    LayoutCase{"NpcFile", "NPCS", 4}, LayoutCase{"KingFile", "KING", 13}),
    testing_support::CaseName());

// Old files that only look converted at first sight are converted.
TEST(AlreadyConvertedOnlyOnFirmEvidence, OldFilesAreConvertedAllTheSame) {
  struct Case {
    const char* name;
    bool mail;
    const char* file;
    Bytes bytes;
  };
  // (A converted file changed since, by the game, is never converted again:
  // running_again_test.cpp.)
  const Case cases[] = {
      // 263 old king records make 246 whole new ones, 1436 old mail records
      // 1135 new ones: sizes of both layouts at once.
      {"KingSizeOfBothLayouts", false, "KING", gamegen::KingFileV16(263, 44)},
      {"MailSizeOfBothLayouts", true, "MAIL", gamegen::MailFileV15(1436, 45)},
      {"EmptyKingFile", false, "KING", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    if (c.mail) {
      gamegen::WriteGameV15(game.path(), 1, 9);
    } else {
      gamegen::WritePlayerFilesV16(game.path(), 1, 1, 1, 9);
    }
    const std::string dat = std::string("DATA/") + c.file + ".DAT";
    WriteAll(game.At(dat), c.bytes);
    const auto run = RunIn(Program(c.mail), game.path(), "y ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("Converting DATA\\") + c.file + ".DAT"), std::string::npos)
        << run.output;
    Bytes carry(c.mail ? reference::kMailV16 : reference::kKingV17, 0);
    const Bytes expected = c.mail ? reference::MailFile(c.bytes, carry, "000000")
                                  : reference::KingFile(c.bytes, carry);
    const Bytes got = ReadAll(game.At(dat));
    EXPECT_TRUE(c.mail ? reference::SameMailIgnoringStamps(got, expected) : got == expected)
        << got.size() << " bytes, expected " << expected.size();
  }
}

// A stopped upgrade is finished by running the program again: convert17
// stopped by a read-only non-player file (error 103 at its count) leaves the
// users file converted; once the file may be written, the next run leaves
// the users file as it is and converts the rest.
TEST(AlreadyConvertedOnlyOnFirmEvidence, RunningAgainFinishesAStoppedUpgrade) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 4, 3, 2, 12);
  const GameFiles old = ReadGameFiles(game.path());
  ASSERT_EQ(chmod(game.At("DATA/NPCS.DAT").c_str(), 0444), 0);

  const auto first = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(first.exitCode, 103) << first.output;
  ASSERT_EQ(chmod(game.At("DATA/NPCS.DAT").c_str(), 0644), 0);  // mended
  const auto second = RunIn(testing_support::Convert17().path(), game.path(), "y ");
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("DATA\\USERS.DAT is already in the 0.17 layout. Left as it is.\n"
                               "Converting DATA\\NPCS.DAT to 0.17 format... DONE.\n"
                               "Converting DATA\\KING.DAT to 0.17 format... DONE.\n"),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("DONE!"), std::string::npos);
  GameFiles expected = Converted(old);
  Bytes carry(reference::kPlayerV17, 0);
  expected.npcs = reference::PlayerFile(old.npcs, carry);  // its run began with an empty buffer
  expected.mail = {};
  EXPECT_EQ(DifferencesFrom(game.path(), expected), "");
}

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
  WriteAll(game.At("DATA/USERS.DAT"), noise);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 201) << run.output;
  EXPECT_TRUE(ReadAll(game.At("DATA/USERS.DAT")) == noise);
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
  WriteAll(king, start);
  const unsigned long long size = c.records * reference::kKingV16 + 17;
  if (truncate(king.c_str(), static_cast<off_t>(size)) != 0) {
    GTEST_SKIP() << "the file system here cannot hold a sparse file of " << size << " bytes";
  }
  struct stat before {};
  ASSERT_EQ(stat(king.c_str(), &before), 0);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 201) << run.output;
  // Found before the first change: right after the answer.
  EXPECT_TRUE(run.output.ends_with("Yes\n\nRuntime error 201 at " + run.output.substr(run.output.size() - 11)))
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
  EXPECT_TRUE(ReadAll(game.At("DATA/USERS.DAT")) == players.users);
  EXPECT_TRUE(ReadAll(game.At("DATA/NPCS.DAT")) == players.npcs);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, KingFarBeyondTheLimit,
    testing::Values(KingCountCase{"WrapsToOne", 65537}, KingCountCase{"WrapsToMinus32768", 98304},
                    KingCountCase{"WrapsToZero", 131072},
                    KingCountCase{"BeyondThirtyTwoBits", (1ull << 32) + 3}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Names in other letter cases

// A link planted at the temporary path, spelled in other letters than the
// program spells it: found all the same, refused, and its target untouched.
struct CaseLinkCase {
  const char* name;
  bool mail;
  const char* old;   // the old file as the game spells it
  const char* link;  // the planted link
};


class LinkInOtherLetters : public testing::TestWithParam<CaseLinkCase> {};

TEST_P(LinkInOtherLetters, IsRefusedAndItsTargetUntouched) {
  const CaseLinkCase& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const Bytes old = c.mail ? gamegen::MailFileV15(3, 4) : gamegen::PlayerFileV16(3, 4);
  WriteAll(game.At(c.old), old);
  const Bytes precious(333, 0x77);
  WriteAll(elsewhere.At("precious.dat"), precious);
  fs::create_symlink(elsewhere.At("precious.dat"), game.At(c.link));

  const auto run = RunIn(Program(c.mail), game.path(), "y");

  EXPECT_TRUE(ReadAll(elsewhere.At("precious.dat")) == precious) << "written through the link";
  EXPECT_TRUE(fs::is_symlink(game.At(c.link)));
  EXPECT_TRUE(ReadAll(game.At(c.old)) == old) << "the old file changed";
  if (c.mail) {
    EXPECT_EQ(run.exitCode, 5) << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("...File-Alert! Unable to CREATE : FILEX\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kWarning), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkInOtherLetters,
    testing::Values(CaseLinkCase{"MailLowerCase", true, "data/mail.dat", "data/mail.tmp"},
                    CaseLinkCase{"MailMixedCase", true, "DATA/MAIL.DAT", "DATA/Mail.Tmp"},
                    CaseLinkCase{"UsersLowerCase", false, "data/users.dat", "data/users.tmp"},
                    CaseLinkCase{"UsersMixedCase", false, "Data/Users.Dat", "Data/USERS.tmp"}),
    testing_support::CaseName());

// Two spellings of one name: the exact spelling is converted, the other is
// left as it was.
TEST(HostileInput, OfTwoSpellingsTheExactOneIsConvertedTheOtherKept) {
  TempDir game;
  const Bytes exact = gamegen::PlayerFileV16(2, 5);
  const Bytes other = gamegen::PlayerFileV16(3, 6);
  WriteAll(game.At("DATA/USERS.DAT"), exact);
  WriteAll(game.At("DATA/users.dat"), other);

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 1) << "no non-player file: the warning" << run.output;
  Bytes carry(reference::kPlayerV17, 0);
  EXPECT_TRUE(ReadAll(game.At("DATA/USERS.DAT")) == reference::PlayerFile(exact, carry));
  EXPECT_TRUE(ReadAll(game.At("DATA/users.dat")) == other);
  EXPECT_EQ(Entries(game.path()), (std::vector<std::string>{"DATA/", "DATA/USERS.DAT", "DATA/users.dat"}));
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
  WriteAll(disk.At("quelmyr/USERS.DAT"), users);
  WriteAll(disk.At("quelmyr/KING.DAT"), king);
  WriteAll(disk.At("quelmyr/NPCS.DAT"), {});
  fs::create_directory_symlink(disk.At("quelmyr"), game.At("DATA"));

  const auto run = RunIn(testing_support::Convert17().path(), game.path(), "y");

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_symlink(game.At("DATA")));
  Bytes playerCarry(reference::kPlayerV17, 0), kingCarry(reference::kKingV17, 0);
  EXPECT_TRUE(ReadAll(disk.At("quelmyr/USERS.DAT")) == reference::PlayerFile(users, playerCarry));
  EXPECT_TRUE(ReadAll(disk.At("quelmyr/KING.DAT")) == reference::KingFile(king, kingCarry));
  EXPECT_EQ(Entries(disk.path()), (std::vector<std::string>{"quelmyr/", "quelmyr/KING.DAT",
                                                            "quelmyr/NPCS.DAT", "quelmyr/USERS.DAT"}));
}

// The old file a link to a file elsewhere: the link is what the game
// directory holds, so the link is what gets replaced; the file it led to is
// never written and keeps the old records, so nothing is lost.
struct OldLinkCase {
  const char* name;
  bool mail;
  const char* old;
};


class OldFileThatIsALink : public testing::TestWithParam<OldLinkCase> {};

TEST_P(OldFileThatIsALink, IsReplacedByTheConvertedFileAndItsTargetKept) {
  const OldLinkCase& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const Bytes old = c.mail ? gamegen::MailFileV15(3, 13) : gamegen::PlayerFileV16(3, 13);
  WriteAll(elsewhere.At("real.dat"), old);
  fs::create_directories(game.At("DATA"));
  fs::create_symlink(elsewhere.At("real.dat"), game.At(c.old));

  const auto run = RunIn(Program(c.mail), game.path(), "y");

  EXPECT_EQ(run.exitCode, c.mail ? 0 : 1) << run.output;
  EXPECT_TRUE(ReadAll(elsewhere.At("real.dat")) == old) << "the file behind the link was written";
  EXPECT_FALSE(fs::is_symlink(game.At(c.old)));
  Bytes carry(c.mail ? reference::kMailV16 : reference::kPlayerV17, 0);
  const Bytes got = ReadAll(game.At(c.old));
  if (c.mail) {
    EXPECT_TRUE(reference::SameMailIgnoringStamps(got, reference::MailFile(old, carry, "000000")));
  } else {
    EXPECT_TRUE(got == reference::PlayerFile(old, carry));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, OldFileThatIsALink,
                         testing::Values(OldLinkCase{"MailFile", true, "DATA/MAIL.DAT"},
                                         OldLinkCase{"UsersFile", false, "DATA/USERS.DAT"}),
                         testing_support::CaseName());

}  // namespace
