// convert17 as the operator runs it: the built program in a game directory,
// keys from a pipe, results checked on disk and on screen. The expected
// records come from the reference model of the layouts (reference_layouts.h),
// never from the program's own conversion code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "expected_screens.h"
#include "gamegen.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "reference_layouts.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "screen_transcript.h"
#include "temp_dir.h"
#include "utf8_locale.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::AllEntries;
using testing_support::Banner;
using testing_support::Bytes;
using testing_support::DecodeScreen;
using testing_support::Describe;
using testing_support::DescribeTree;
using testing_support::EndsWithReport;
using testing_support::HaveUtf8Locale;
using testing_support::kBannerCp437;
using testing_support::PipedRun;
using testing_support::PlainText;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Cases of the tables below print as their names.
using testing_support::PrintTo;

using reference::kKingTextCount;
using reference::kKingTextsCapacity;
using reference::kKingV16;
using reference::kKingV17;
using reference::kPlayerAppended;
using reference::kPlayerByte13;
using reference::kPlayerByte13Max;
using reference::kPlayerByte2;
using reference::kPlayerByte2Max;
using reference::kPlayerByteList1;
using reference::kPlayerByteList1Count;
using reference::kPlayerByteList1Max;
using reference::kPlayerTexts;
using reference::kPlayerV16;
using reference::kPlayerV17;
using reference::PutText;
using reference::TextField;

using expected_screens::Screen;
namespace alert = expected_screens::convert17::alert;
using expected_screens::convert17::CompleteScreen;
using expected_screens::convert17::Converted;
using expected_screens::convert17::DeclinedScreen;
using expected_screens::convert17::RunScreen;

const Environment kForcedColours = {{"CLICOLOR_FORCE", "1"}};

// ---------------------------------------------------------------------------
// Running the program

RunOptions OptionsFor(const TempDir& game, const PipedRun& run) {
  return testing_support::OptionsFor(testing_support::Convert17().path(), game, run);
}

RunResult RunConvert17(const TempDir& game, const PipedRun& run) { return RunProgram(OptionsFor(game, run)); }

RunResult RunConvert17(const TempDir& game, const std::string& keys) {
  return RunConvert17(game, PipedRun{keys, {}, false, {}});
}

// ---------------------------------------------------------------------------
// What is on disk

std::uintmax_t SizeOf(const TempDir& game, const std::string& relative) {
  return fs::file_size(game.At(relative));
}

using testing_support::MakeReadOnly;

// `actual` holds exactly the bytes of `expected`; else the first difference,
// by record and offset.
testing::AssertionResult SameRecords(const Bytes& actual, const Bytes& expected, std::size_t recordSize) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size() << " ("
                                       << expected.size() / recordSize << " x " << recordSize << ")";
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      return testing::AssertionFailure() << "record " << i / recordSize + 1 << ", offset " << i % recordSize
                                         << ": byte " << int{actual[i]} << ", expected " << int{expected[i]};
    }
  }
  return testing::AssertionSuccess();
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// ---------------------------------------------------------------------------
// The expected records

// The player files as the run writes them: one 0.17 buffer for the whole
// run, zero at the start and never cleared, carried from the users file to
// the non-player character file. The conversion stops before a record out
// of range, as the run does.
class ExpectedPlayerRun {
 public:
  Bytes Convert(const Bytes& oldFile) { return reference::PlayerFile(oldFile, buffers_.player); }

 private:
  reference::Buffers buffers_;
};

// The king file as the run writes it, with its own buffer.
Bytes ExpectedKingFile(const Bytes& oldFile) {
  reference::Buffers buffers;
  return reference::KingFile(oldFile, buffers.king);
}

Bytes WithPartialRecord(Bytes file, std::size_t extra) {
  for (std::size_t i = 0; i < extra; ++i) file.push_back(static_cast<std::uint8_t>(0x41 + i % 26));
  return file;
}

// ---------------------------------------------------------------------------
// The screens

Screen ConfirmedScreen() { return expected_screens::convert17::Confirmed(); }

// The entries of the game with their bytes, modes and owners; the times of
// the directories left out, which a temporary file made and removed again
// changes.
std::string FilesOf(const TempDir& game) {
  return testing_support::WithoutDirectoryTimes(DescribeTree(game.path()));
}

// Output into a pipe without colours: the screen without its marks.
std::string Uncoloured(const std::string& screen) { return PlainText(screen); }

// ---------------------------------------------------------------------------
// Missing files: each combination, its skip lines and its closing message

struct Presence {
  bool users;
  bool npcs;
  bool king;
};

std::string PresenceName(const Presence& p) {
  std::string name;
  name += p.users ? "Users" : "NoUsers";
  name += p.npcs ? "Npcs" : "NoNpcs";
  name += p.king ? "King" : "NoKing";
  return name;
}

void PrintTo(const Presence& p, std::ostream* os) { *os << PresenceName(p); }

class Convert17ProgramMissingFiles : public testing::TestWithParam<Presence> {};

TEST_P(Convert17ProgramMissingFiles, SkipsWhatIsMissingAndWarnsExactlyWithoutTheNpcFile) {
  const Presence& p = GetParam();
  TempDir game;
  fs::create_directories(game.At("DATA"));
  const Bytes users = gamegen::PlayerFileV16(3, 21);
  const Bytes npcs = gamegen::PlayerFileV16(2, 22);
  const Bytes king = gamegen::KingFileV16(4, 23);
  if (p.users) game.Write("DATA/USERS.DAT", users);
  if (p.npcs) game.Write("DATA/NPCS.DAT", npcs);
  if (p.king) game.Write("DATA/KING.DAT", king);

  const RunResult run = RunConvert17(game, PipedRun{"y", kForcedColours, false, {}});

  EXPECT_EQ(run.exitCode, p.npcs ? 0 : 1) << "status 1 with the warning: " << run.output;
  EXPECT_EQ(DecodeScreen(run.output), RunScreen(p.users, p.npcs, p.king));
  // The files found are converted in place; the missing ones are not made.
  std::vector<std::string> entries{"DATA/"};
  ExpectedPlayerRun expected;
  if (p.users) {
    entries.push_back("DATA/USERS.DAT");
    EXPECT_TRUE(SameRecords(game.Read("DATA/USERS.DAT"), expected.Convert(users), kPlayerV17));
  }
  if (p.npcs) {
    entries.push_back("DATA/NPCS.DAT");
    EXPECT_TRUE(SameRecords(game.Read("DATA/NPCS.DAT"), expected.Convert(npcs), kPlayerV17));
  }
  if (p.king) {
    entries.push_back("DATA/KING.DAT");
    EXPECT_TRUE(SameRecords(game.Read("DATA/KING.DAT"), ExpectedKingFile(king), kKingV17));
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(AllEntries(game.path()), entries);
}

INSTANTIATE_TEST_SUITE_P(Convert17Program, Convert17ProgramMissingFiles,
                         testing::Values(Presence{true, true, true}, Presence{false, true, true},
                                         Presence{true, false, true}, Presence{true, true, false},
                                         Presence{false, false, true}, Presence{false, true, false},
                                         Presence{true, false, false}, Presence{false, false, false}),
                         [](const auto& info) { return PresenceName(info.param); });

// Without a DATA directory every file is missing.
TEST(Convert17Program, NoDataDirectoryCountsAsThreeMissingFiles) {
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 31);
  fs::remove_all(game.At("DATA"));
  const std::string before = DescribeTree(game.path());

  const RunResult run = RunConvert17(game, PipedRun{"y", kForcedColours, false, {}});

  EXPECT_EQ(run.exitCode, 1) << "status 1 with the warning: " << run.output;
  EXPECT_EQ(DecodeScreen(run.output), RunScreen(false, false, false));
  EXPECT_EQ(DescribeTree(game.path()), before);
}

// A directory in a player file's place is there: no skip that ends in
// success, but the end the conversion meets at its open (the alert, then
// error 103 at the count), before any file is changed. Where an earlier
// file would be converted first, the run ends before it.
struct InThePlaceCase {
  const char* name;
  const char* path;  // the player file that is a directory
  bool metByItsConversion;
};

class Convert17ProgramDirectoryInAFilesPlace : public testing::TestWithParam<InThePlaceCase> {};

TEST_P(Convert17ProgramDirectoryInAFilesPlace, EndsWithError103AndTouchesNothing) {
  const InThePlaceCase& c = GetParam();
  TempDir game;
  gamegen::WritePlayerFilesV16(game.path(), 2, 2, 2, 31);
  fs::remove(game.At(c.path));
  fs::create_directory(game.At(c.path));
  const std::string before = FilesOf(game);

  const RunResult run = RunConvert17(game, "y");

  EXPECT_EQ(run.exitCode, 103) << run.output;
  EXPECT_TRUE(EndsWithReport(run.output, "103"));
  std::string dosPath = c.path;
  std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
  const std::string screen = run.output.substr(0, run.output.find("Runtime error"));
  if (c.metByItsConversion) {
    EXPECT_EQ(screen, PlainText(ConfirmedScreen().str()) + expected_screens::convert17::Progress(dosPath) +
                          alert::Access("FILEX"));
  } else {
    EXPECT_EQ(screen, PlainText(expected_screens::convert17::Answered().str()));
  }
  EXPECT_NE(run.errors.find(dosPath + " is a directory, not a file. No file was touched"), std::string::npos)
      << run.errors;
  EXPECT_EQ(FilesOf(game), before);
}

INSTANTIATE_TEST_SUITE_P(Convert17Program, Convert17ProgramDirectoryInAFilesPlace,
                         testing::Values(InThePlaceCase{"UsersFile", "DATA/USERS.DAT", true},
                                         InThePlaceCase{"NpcFile", "DATA/NPCS.DAT", false}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Whole records, partial records, empty files, leftover temporary files

struct SizeCase {
  const char* name;
  int users, npcs, kings;                        // whole records
  std::size_t usersExtra, npcsExtra, kingExtra;  // a trailing partial record
  std::size_t leftoverTmp;                       // size of each leftover DATA\*.TMP, 0 for none
};

class Convert17ProgramSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Convert17ProgramSizes, ConvertsEveryWholeRecord) {
  const SizeCase& c = GetParam();
  TempDir game;
  const Bytes users = WithPartialRecord(gamegen::PlayerFileV16(c.users, 41), c.usersExtra);
  const Bytes npcs = WithPartialRecord(gamegen::PlayerFileV16(c.npcs, 42), c.npcsExtra);
  const Bytes king = WithPartialRecord(gamegen::KingFileV16(c.kings, 43), c.kingExtra);
  game.Write("DATA/USERS.DAT", users);
  game.Write("DATA/NPCS.DAT", npcs);
  game.Write("DATA/KING.DAT", king);
  if (c.leftoverTmp > 0) {
    for (const char* tmp : {"DATA/USERS.TMP", "DATA/NPCS.TMP", "DATA/KING.TMP"}) {
      game.Write(tmp, Bytes(c.leftoverTmp, 0xEE));
    }
  }

  const RunResult run = RunConvert17(game, "y");

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, Uncoloured(CompleteScreen()));
  EXPECT_EQ(SizeOf(game, "DATA/USERS.DAT"), static_cast<std::uintmax_t>(c.users) * kPlayerV17);
  EXPECT_EQ(SizeOf(game, "DATA/NPCS.DAT"), static_cast<std::uintmax_t>(c.npcs) * kPlayerV17);
  EXPECT_EQ(SizeOf(game, "DATA/KING.DAT"), static_cast<std::uintmax_t>(c.kings) * kKingV17);
  ExpectedPlayerRun expected;
  EXPECT_TRUE(SameRecords(game.Read("DATA/USERS.DAT"), expected.Convert(users), kPlayerV17));
  EXPECT_TRUE(SameRecords(game.Read("DATA/NPCS.DAT"), expected.Convert(npcs), kPlayerV17));
  EXPECT_TRUE(SameRecords(game.Read("DATA/KING.DAT"), ExpectedKingFile(king), kKingV17));
  // Each temporary file took its old file's name.
  EXPECT_EQ(AllEntries(game.path()),
            (std::vector<std::string>{"DATA/", "DATA/KING.DAT", "DATA/NPCS.DAT", "DATA/USERS.DAT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Convert17Program, Convert17ProgramSizes,
    testing::Values(SizeCase{"EmptyFiles", 0, 0, 0, 0, 0, 0, 0},
                    SizeCase{"OneRecordEach", 1, 1, 1, 0, 0, 0, 0},
                    SizeCase{"SeveralRecords", 40, 25, 60, 0, 0, 0, 0},
                    SizeCase{"TrailingPartialRecordsDropped", 2, 1, 3, 700, kPlayerV16 - 1, kKingV16 - 1, 0},
                    SizeCase{"OnlyPartialRecords", 0, 0, 0, kPlayerV16 - 1, 1, kKingV16 - 1, 0},
                    SizeCase{"LeftoverTemporaryFilesTruncated", 2, 1, 3, 0, 0, 0, 3 * kPlayerV17 + 17},
                    SizeCase{"LeftoverTemporaryFilesOfEmptyFilesTruncated", 0, 0, 0, 0, 0, 0, 5}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The converted bytes

// A player record whose every byte outside its texts holds a value of its
// own (from `seed`), the narrowed fields within their 0.17 ranges, and whose
// text fields are filled with '#' behind their lengths.
Bytes VariedPlayerRecord(std::uint8_t seed) {
  Bytes r(kPlayerV16);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + 37 * i + i / 256);
  for (const TextField& text : kPlayerTexts) {
    PutText(r, text.offset, 0, std::string(text.capacity, '#'));
  }
  r[kPlayerByte2] = static_cast<std::uint8_t>(seed % (kPlayerByte2Max + 1));
  for (std::size_t i = 0; i < kPlayerByteList1Count; ++i) {
    r[kPlayerByteList1 + i] = static_cast<std::uint8_t>((seed + i) % (kPlayerByteList1Max + 1));
  }
  r[kPlayerByte13] = static_cast<std::uint8_t>(seed % (kPlayerByte13Max + 1));
  return r;
}

Bytes VariedKingRecord(std::uint8_t seed) {
  Bytes r(kKingV16);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + 59 * i);
  PutText(r, reference::kKingText.offset, 0, std::string(reference::kKingText.capacity, '#'));
  for (std::size_t i = 0; i < kKingTextCount; ++i) {
    PutText(r, reference::OldKingText(i), 0, std::string(kKingTextsCapacity, '#'));
  }
  return r;
}

TEST(Convert17Program, ConvertsEveryPlayerFieldAndCarriesTextRemaindersAcrossFiles) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // Users record 1: the upper bounds of the narrowed fields, texts of every
  // kind of length; nothing is carried into it, so zeros stand behind them.
  Bytes a = VariedPlayerRecord(1);
  PutText(a, 0, 30, alphabet);                             // text1, full
  PutText(a, 31, 12, "Sir Kestrel!");                      // text2
  a[62] = 0xFF;                                            // byte1
  a[63] = 9;                                               // byte2, its upper bound
  a[64] = 0x34, a[65] = 0x12;                              // word1
  a[66] = 0xEF, a[67] = 0xBE, a[68] = 0xAD, a[69] = 0xDE;  // long1
  PutText(a, 128, 255, std::string(40, 'c'));              // text3, length byte above 40
  PutText(a, 169, 20, std::string(20, 'd'));               // text4, full
  for (std::size_t i = 0; i < 15; ++i) a[287 + i] = static_cast<std::uint8_t>(14 - i);  // byteList1, 14 first
  PutText(a, 302, 70, std::string(70, 'L'));                                            // textList1[1]
  PutText(a, 302 + 71, 35, std::string(35, 'm'));                                       // textList1[2]
  PutText(a, 302 + 71 * 3, 71, std::string(70, 'n'));     // textList1[4], length byte 71
  PutText(a, 302 + 71 * 5, 1, "!");                       // textList1[6]
  a[728] = 0x80;                                          // byte12
  a[729] = 10;                                            // byte13, its upper bound
  PutText(a, 743 + 71 * 3, 70, std::string(70, 'q'));     // textList2[4], ends at 1026
  a[1027] = 0x01, a[1028] = 0xFF;                         // word26
  a[1029] = 0xAA, a[1030] = 0x55;                         // pairList[1]
  PutText(a, 1116, 64, std::string(64, 'T'));             // text5
  PutText(a, 1271, 30, std::string(30, 'Z'));             // text6, full
  a[1302] = 1, a[1303] = 2, a[1304] = 3, a[1305] = 0xFE;  // long31, the last bytes

  // Users record 2: shorter texts, behind which record 1's characters stay.
  Bytes b = VariedPlayerRecord(2);
  PutText(b, 0, 3, "Hob");
  PutText(b, 128, 0, "");
  PutText(b, 302, 10, "0123456789");
  PutText(b, 302 + 71, 0, "");
  PutText(b, 1271, 2, "zz");
  b[63] = 0;
  b[729] = 0;

  // The last users record and the first record of the non-player file:
  // the remainders carry from one file to the next.
  Bytes c = VariedPlayerRecord(3);
  PutText(c, 0, 25, "abcdefghijklmnopqrstuvwxy");
  PutText(c, 1116, 70, std::string(70, 'u'));
  Bytes n1 = VariedPlayerRecord(4);
  PutText(n1, 0, 4, "Nell");
  PutText(n1, 1116, 5, "Short");

  const Bytes users = Concat({a, b, gamegen::PlayerFileV16(3, 51), c});
  const Bytes npcs = Concat({n1, gamegen::PlayerFileV16(2, 52)});
  TempDir game;
  game.Write("DATA/USERS.DAT", users);
  game.Write("DATA/NPCS.DAT", npcs);
  game.Write("DATA/KING.DAT", gamegen::KingFileV16(2, 53));

  const RunResult run = RunConvert17(game, "y");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, Uncoloured(CompleteScreen()));

  const Bytes newUsers = game.Read("DATA/USERS.DAT");
  const Bytes newNpcs = game.Read("DATA/NPCS.DAT");
  ExpectedPlayerRun expected;
  EXPECT_TRUE(SameRecords(newUsers, expected.Convert(users), kPlayerV17));
  EXPECT_TRUE(SameRecords(newNpcs, expected.Convert(npcs), kPlayerV17));
  ASSERT_EQ(newUsers.size(), 6 * kPlayerV17);
  ASSERT_EQ(newNpcs.size(), 3 * kPlayerV17);

  // The cases above, spelled out.
  auto text = [](const Bytes& file, std::size_t record, std::size_t offset, std::size_t length) {
    const auto at = file.begin() + static_cast<long>(record * kPlayerV17 + offset);
    return std::string(at, at + static_cast<long>(length));
  };
  auto byte = [](const Bytes& file, std::size_t record, std::size_t offset) {
    return int{file[record * kPlayerV17 + offset]};
  };
  const std::string appended(kPlayerAppended.begin(), kPlayerAppended.end());
  // Record 1 of the users file: itself, with zeros behind each text and the
  // appended bytes, except the length byte 255 and 71 cut to 40 and 70.
  {
    Bytes self = a;
    for (const TextField& t : kPlayerTexts) {
      for (std::size_t i = std::min<std::size_t>(a[t.offset], t.capacity) + 1; i <= t.capacity; ++i) {
        self[t.offset + i] = 0;
      }
    }
    self[128] = 40;
    self[302 + 71 * 3] = 70;
    self.insert(self.end(), appended.begin(), appended.end());
    EXPECT_TRUE(SameRecords(Slice(newUsers, 0, kPlayerV17), self, kPlayerV17));
  }
  EXPECT_EQ(text(newUsers, 0, 31, 31), "\x0CSir Kestrel!" + std::string(18, '\0'));
  EXPECT_EQ(byte(newUsers, 0, 63), 9);
  EXPECT_EQ(byte(newUsers, 0, 287), 14);
  EXPECT_EQ(byte(newUsers, 0, 729), 10);
  EXPECT_EQ(byte(newUsers, 0, 128), 40);
  EXPECT_EQ(text(newUsers, 0, 129, 40), std::string(40, 'c'));
  EXPECT_EQ(text(newUsers, 0, kPlayerV16 - 1, 1 + appended.size()), "\xFE" + appended);
  // Record 2: behind its shorter texts stand record 1's characters.
  EXPECT_EQ(text(newUsers, 1, 0, 31), "\x03HobDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(text(newUsers, 1, 128, 41), "\x00"s + std::string(40, 'c'));
  EXPECT_EQ(text(newUsers, 1, 302, 71),
            "\x0A"
            "0123456789" +
                std::string(60, 'L'));
  EXPECT_EQ(text(newUsers, 1, 302 + 71, 71), "\x00"s + std::string(35, 'm') + std::string(35, '\0'));
  EXPECT_EQ(text(newUsers, 1, 1271, 31), "\x02zz" + std::string(28, 'Z'));
  EXPECT_EQ(text(newUsers, 1, kPlayerV16, appended.size()), appended);
  // The last users record: its 25 characters, then record 1's 26th to 30th
  // (the generated names in between are shorter).
  EXPECT_EQ(text(newUsers, 5, 0, 31),
            "\x19"
            "abcdefghijklmnopqrstuvwxyZ0123");
  // The first non-player record continues from the last users record.
  EXPECT_EQ(text(newNpcs, 0, 0, 31),
            "\x04"
            "Nell"
            "efghijklmnopqrstuvwxyZ0123");
  EXPECT_EQ(text(newNpcs, 0, 1116, 71),
            "\x05"
            "Short" +
                std::string(65, 'u'));
  EXPECT_EQ(text(newNpcs, 0, kPlayerV16, appended.size()), appended);
}

TEST(Convert17Program, ConvertsEveryKingFieldToItsNewOffset) {
  Bytes k1 = VariedKingRecord(1);
  PutText(k1, 0, 20, "King Aldric the Bold");
  k1[31] = 0x81, k1[32] = 0x82;                                // kingByte1, kingByte2
  k1[33] = 0x01, k1[34] = 0x02, k1[35] = 0x03, k1[36] = 0x04;  // kingLong1
  k1[44] = 0xC6;                                               // kingByte6
  k1[45] = 0xAB, k1[46] = 0xCD, k1[47] = 0xEF;                 // kingDropped, not carried
  PutText(k1, 48, 30, std::string(30, 'A'));                   // kingTexts[1]
  PutText(k1, 48 + 31, 200, std::string(30, 'B'));             // kingTexts[2], length byte above 30
  PutText(k1, 48 + 31 * 4, 7, "Elanor!");                      // kingTexts[5], ends at 202
  k1[203] = 0x11, k1[206] = 0x44;                              // kingLongs[1]
  k1[222] = 0x99;                                              // kingLongs[5], last byte
  k1[223] = 0xA1, k1[227] = 0xA5;                              // kingBytesA
  k1[228] = 0xB1, k1[232] = 0xB5;                              // kingBytesB
  k1[233] = 0x01, k1[245] = 0x0D;                              // kingTail1, kingTail13

  Bytes k2 = VariedKingRecord(2);
  PutText(k2, 0, 5, "Queen");
  PutText(k2, 48, 0, "");
  PutText(k2, 48 + 31, 3, "bbb");
  k2[45] = 0x00, k2[46] = 0x00, k2[47] = 0x00;

  const Bytes king = Concat({k1, k2, gamegen::KingFileV16(4, 61)});
  TempDir game;
  // Long player texts first: the king file has a buffer of its own.
  Bytes user = VariedPlayerRecord(5);
  PutText(user, 0, 30, std::string(30, 'P'));
  game.Write("DATA/USERS.DAT", user);
  game.Write("DATA/NPCS.DAT", Bytes{});
  game.Write("DATA/KING.DAT", king);

  const RunResult run = RunConvert17(game, "y");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, Uncoloured(CompleteScreen()));

  const Bytes converted = game.Read("DATA/KING.DAT");
  EXPECT_TRUE(SameRecords(converted, ExpectedKingFile(king), kKingV17));
  ASSERT_EQ(converted.size(), 6 * kKingV17);

  auto text = [&](std::size_t record, std::size_t offset, std::size_t length) {
    const auto at = converted.begin() + static_cast<long>(record * kKingV17 + offset);
    return std::string(at, at + static_cast<long>(length));
  };
  const std::string newFields = "\x03"s + std::string(19, '\0');  // bytes 45 to 64
  // Record 1: the first 45 bytes in place with zeros behind the name, the
  // new fields, then old bytes 48 to 245 at 65 to 262.
  EXPECT_EQ(text(0, 0, 31),
            "\x14"
            "King Aldric the Bold" +
                std::string(10, '\0'));
  EXPECT_EQ(text(0, 31, 14), AsString(Slice(k1, 31, 14)));
  EXPECT_EQ(text(0, 31, 6), "\x81\x82\x01\x02\x03\x04");
  EXPECT_EQ(text(0, 44, 1), "\xC6");
  EXPECT_EQ(text(0, 45, 20), newFields);
  EXPECT_EQ(text(0, 65, 31), "\x1E" + std::string(30, 'A'));
  EXPECT_EQ(text(0, 96, 31), "\x1E" + std::string(30, 'B'));
  EXPECT_EQ(text(0, 65 + 31 * 4, 31),
            "\x07"
            "Elanor!" +
                std::string(23, '\0'));
  EXPECT_EQ(text(0, 220, 43), AsString(Slice(k1, 203, 43)));
  EXPECT_EQ(text(0, 220, 1), "\x11");
  EXPECT_EQ(text(0, 223, 1), "\x44");
  EXPECT_EQ(text(0, 239, 1), "\x99");
  EXPECT_EQ(text(0, 240, 1), "\xA1");
  EXPECT_EQ(text(0, 244, 2), "\xA5\xB1");
  EXPECT_EQ(text(0, 249, 2), "\xB5\x01");
  EXPECT_EQ(text(0, 262, 1), "\x0D");
  // Record 2: the same new fields whatever kingDropped held; record 1's
  // characters behind the shorter texts.
  EXPECT_EQ(text(1, 0, 31),
            "\x05"
            "Queen"
            "Aldric the Bold" +
                std::string(10, '\0'));
  EXPECT_EQ(text(1, 45, 20), newFields);
  EXPECT_EQ(text(1, 65, 31), "\x00"s + std::string(30, 'A'));
  EXPECT_EQ(text(1, 96, 31),
            "\x03"
            "bbb" +
                std::string(27, 'B'));
  for (std::size_t record = 2; record < 6; ++record) {
    EXPECT_EQ(text(record, 45, 20), newFields) << "record " << record + 1;
  }
}

// ---------------------------------------------------------------------------
// A narrowed player value out of its range ends the run with error 201,
// found before the first file is changed: every file stays as it was

struct RangeCase {
  const char* name;
  bool inNpcs;  // in the non-player file, which is converted after the users file
  std::size_t offset;
  std::uint8_t value;
  std::string line;  // on standard error
};

class Convert17ProgramRangeError : public testing::TestWithParam<RangeCase> {};

TEST_P(Convert17ProgramRangeError, EndsBeforeTheFirstChangeWithEveryFileAsItWas) {
  const RangeCase& c = GetParam();
  TempDir game;
  Bytes users = gamegen::PlayerFileV16(5, 71);
  Bytes npcs = gamegen::PlayerFileV16(4, 72);
  const Bytes king = gamegen::KingFileV16(3, 73);
  Bytes& bad = c.inNpcs ? npcs : users;
  bad[2 * kPlayerV16 + c.offset] = c.value;
  game.Write("DATA/USERS.DAT", users);
  game.Write("DATA/NPCS.DAT", npcs);
  game.Write("DATA/KING.DAT", king);
  const std::string usersBefore = Describe(game.At("DATA/USERS.DAT"));
  const std::string npcsBefore = Describe(game.At("DATA/NPCS.DAT"));
  const std::string kingBefore = Describe(game.At("DATA/KING.DAT"));

  const RunResult run = RunConvert17(game, "y");

  EXPECT_EQ(run.exitCode, 201) << run.output;
  EXPECT_TRUE(EndsWithReport(run.output, "201"));
  // The report follows the answer: no file was begun.
  EXPECT_EQ(run.output.substr(0, run.output.find("Runtime error")),
            PlainText(expected_screens::convert17::Answered().str()));
  EXPECT_EQ(run.errors, "convert17: " + c.line + " (runtime error 201)\n");
  EXPECT_EQ(Describe(game.At("DATA/USERS.DAT")), usersBefore);
  EXPECT_EQ(Describe(game.At("DATA/NPCS.DAT")), npcsBefore);
  EXPECT_EQ(Describe(game.At("DATA/KING.DAT")), kingBefore);
  EXPECT_EQ(AllEntries(game.path()),
            (std::vector<std::string>{"DATA/", "DATA/KING.DAT", "DATA/NPCS.DAT", "DATA/USERS.DAT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Convert17Program, Convert17ProgramRangeError,
    testing::Values(
        RangeCase{
            "Byte13Is12", false, 729, 12,
            "DATA\\USERS.DAT: record 3: field byte13, the byte at offset 729, holds 12, which 0.17 does "
            "not allow (0 to 10)"},
        RangeCase{
            "Byte13Is11", false, 729, 11,
            "DATA\\USERS.DAT: record 3: field byte13, the byte at offset 729, holds 11, which 0.17 does "
            "not allow (0 to 10)"},
        RangeCase{
            "Byte13Is128", false, 729, 128,
            "DATA\\USERS.DAT: record 3: field byte13, the byte at offset 729, holds -128, which 0.17 does "
            "not allow (0 to 10)"},
        RangeCase{
            "Byte2Is10", false, 63, 10,
            "DATA\\USERS.DAT: record 3: field byte2, the byte at offset 63, holds 10, which 0.17 does not "
            "allow (0 to 9)"},
        RangeCase{
            "Byte2Is255", false, 63, 255,
            "DATA\\USERS.DAT: record 3: field byte2, the byte at offset 63, holds -1, which 0.17 does not "
            "allow (0 to 9)"},
        RangeCase{
            "FirstOfByteList1Is15", false, 287, 15,
            "DATA\\USERS.DAT: record 3: field byteList1[1], the byte at offset 287, holds 15, which 0.17 "
            "does not allow (0 to 14)"},
        RangeCase{
            "LastOfByteList1Is15", false, 301, 15,
            "DATA\\USERS.DAT: record 3: field byteList1[15], the byte at offset 301, holds 15, which 0.17 "
            "does not allow (0 to 14)"},
        RangeCase{
            "MiddleOfByteList1Is255", false, 294, 255,
            "DATA\\USERS.DAT: record 3: field byteList1[8], the byte at offset 294, holds -1, which 0.17 "
            "does not allow (0 to 14)"},
        RangeCase{
            "Byte13Is12InTheNpcFile", true, 729, 12,
            "DATA\\NPCS.DAT: record 3: field byte13, the byte at offset 729, holds 12, which 0.17 does not "
            "allow (0 to 10)"},
        RangeCase{
            "Byte2Is255InTheNpcFile", true, 63, 255,
            "DATA\\NPCS.DAT: record 3: field byte2, the byte at offset 63, holds -1, which 0.17 does not "
            "allow (0 to 9)"}),
    testing_support::CaseName());

// The check names the first hundred values out of range, in record and
// offset order, the last of them inside a record whose other faults are
// only counted, and counts the rest.
TEST(Convert17ProgramCheck, NamesTheFirstHundredValuesOutOfRangeAndCountsTheRest) {
  TempDir game;
  Bytes npcs = gamegen::PlayerFileV16(40, 74);
  for (std::size_t at = 0; at < npcs.size(); at += kPlayerV16) {
    npcs[at + 63] = 12;   // byte2
    npcs[at + 287] = 15;  // byteList1[1]
    npcs[at + 729] = 11;  // byte13
  }
  game.Write("DATA/USERS.DAT", gamegen::PlayerFileV16(2, 75));
  game.Write("DATA/NPCS.DAT", npcs);
  game.Write("DATA/KING.DAT", gamegen::KingFileV16(2, 76));

  const RunResult check = RunConvert17(game, PipedRun{"", {}, true, {"--check"}});

  EXPECT_EQ(check.exitCode, 1) << check.output;
  const std::string named = "DATA\\NPCS.DAT: record ";
  std::size_t count = 0;
  for (std::size_t at = check.output.find(named); at != std::string::npos;
       at = check.output.find(named, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 100u) << check.output;
  EXPECT_NE(check.output.find("DATA\\NPCS.DAT: record 33: field byte13, the byte at offset 729, holds 11"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("DATA\\NPCS.DAT: record 34: field byte2, the byte at offset 63, holds 12"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(check.output.find("DATA\\NPCS.DAT: record 34: field byteList1"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("DATA\\NPCS.DAT: and 20 more values that 0.17 does not allow."),
            std::string::npos)
      << check.output;
}

// ---------------------------------------------------------------------------
// A read-only player file: its alert, then error 103 at the count. The
// look before the first change finds it, so a read-only non-player file
// ends the run before the users file is converted.

class Convert17ProgramReadOnlyPlayerFile : public testing::TestWithParam<bool> {};

TEST_P(Convert17ProgramReadOnlyPlayerFile, IsRefusedEvenForRootAndEndsWithError103) {
  const bool npcs = GetParam();
  const std::string path = npcs ? "DATA/NPCS.DAT" : "DATA/USERS.DAT";
  const std::string tmp = npcs ? "DATA/NPCS.TMP" : "DATA/USERS.TMP";
  TempDir game;
  const Bytes users = gamegen::PlayerFileV16(3, 81);
  game.Write("DATA/USERS.DAT", users);
  game.Write("DATA/NPCS.DAT", gamegen::PlayerFileV16(2, 82));
  game.Write("DATA/KING.DAT", gamegen::KingFileV16(2, 83));
  MakeReadOnly(game.At(path));
  const std::string before = FilesOf(game);

  const RunResult run = RunConvert17(game, "y");

  EXPECT_EQ(run.exitCode, 103) << run.output;
  EXPECT_TRUE(EndsWithReport(run.output, "103"));
  const std::string dosPath = npcs ? "DATA\\NPCS.DAT" : "DATA\\USERS.DAT";
  const std::string screen = run.output.substr(0, run.output.find("Runtime error"));
  if (npcs) {
    EXPECT_EQ(screen, PlainText(expected_screens::convert17::Answered().str()));
  } else {
    EXPECT_EQ(screen, PlainText(ConfirmedScreen().str()) + expected_screens::convert17::Progress(dosPath) +
                          alert::Access("FILEX"));
  }
  EXPECT_NE(run.errors.find(dosPath + " is read-only. No file was touched"), std::string::npos) << run.errors;
  EXPECT_EQ(FilesOf(game), before) << "every file as it was, and no temporary file";
  EXPECT_FALSE(game.Exists(tmp));
}

INSTANTIATE_TEST_SUITE_P(Convert17Program, Convert17ProgramReadOnlyPlayerFile, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "NpcFile" : "UsersFile"); });

// ---------------------------------------------------------------------------
// What the king file's conversion would alert about and go on (a read-only
// king file, a directory where its temporary file goes, the same for the
// users file): where other files would change, the look before the first
// change ends the run with a line and the closing warning, every file as it
// was; where no other file changes, the conversion meets it itself, with
// every failed step's alert and the warning.

struct AlertedCase {
  const char* name;
  bool othersToConvert;  // the player files are there to convert, else missing
  void (*prepare)(const TempDir& game);
  const char* line;    // on standard error, before "No file was touched"
  const char* alerts;  // where the conversion meets it: the king file's, after its progress text
};

class Convert17ProgramAlertedBeforeAnyChange : public testing::TestWithParam<AlertedCase> {};

TEST_P(Convert17ProgramAlertedBeforeAnyChange, EndsWithTheWarningAndEveryFileAsItWas) {
  const AlertedCase& c = GetParam();
  TempDir game;
  if (c.othersToConvert) {
    game.Write("DATA/USERS.DAT", gamegen::PlayerFileV16(2, 91));
    game.Write("DATA/NPCS.DAT", gamegen::PlayerFileV16(1, 92));
  } else {
    fs::create_directories(game.At("DATA"));
  }
  game.Write("DATA/KING.DAT", gamegen::KingFileV16(2, 93));
  c.prepare(game);
  const std::string before = FilesOf(game);

  const RunResult run = RunConvert17(game, PipedRun{"y", kForcedColours, false, {}});

  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string screen = DecodeScreen(run.output);
  EXPECT_TRUE(PlainText(screen).ends_with(expected_screens::kWarningLines)) << screen;
  if (c.othersToConvert) {
    EXPECT_EQ(screen.find("Converting"), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find("{2}" + expected_screens::convert17::Progress("DATA\\KING.DAT") + "{12}" +
                          c.alerts + "{15} DONE.\n"),
              std::string::npos)
        << screen;
  }
  const std::size_t line = run.errors.find(c.line);
  EXPECT_NE(line, std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(". No file was touched", line), std::string::npos) << run.errors;
  EXPECT_EQ(FilesOf(game), before);
}

void ReadOnlyKingFile(const TempDir& game) { MakeReadOnly(game.At("DATA/KING.DAT")); }
void KingTemporaryDirectory(const TempDir& game) { fs::create_directory(game.At("DATA/KING.TMP")); }

constexpr const char* kReadOnlyKingAlerts =
    "File-Alert! Denied ACCESS : DATA\\KING.DAT\n"
    "File-Alert! Unable to get FILESIZE of : DATA\\KING.DAT\n"
    "File-Alert! Unable to CLOSE : DATA\\KING.DAT\n";
// The player passes name every failed step FILEX, the king file its paths.
constexpr const char* kUnmadeKingAlerts =
    "File-Alert! Unable to CREATE : DATA\\KING.TMP\n"
    "File-Alert! Unable to CLOSE : DATA\\KING.TMP\n"
    "File-Alert! Denied ACCESS : DATA\\KING.TMP\n"
    "File-Alert! Unable to SEEK RECORD:1 in : DATA\\KING.TMP\n"
    "File-Alert! Unable to WRITE : DATA\\KING.TMP\n"
    "File-Alert! Unable to WRITE : DATA\\KING.TMP\n"
    "File-Alert! Unable to CLOSE : DATA\\KING.TMP\n";

INSTANTIATE_TEST_SUITE_P(
    Convert17Program, Convert17ProgramAlertedBeforeAnyChange,
    testing::Values(AlertedCase{"ReadOnlyKingFile", true, ReadOnlyKingFile, "DATA\\KING.DAT is read-only",
                                ""},
                    AlertedCase{"ReadOnlyKingFileAlone", false, ReadOnlyKingFile,
                                "DATA\\KING.DAT is read-only", kReadOnlyKingAlerts},
                    AlertedCase{"KingTemporaryDirectory", true, KingTemporaryDirectory,
                                "DATA\\KING.TMP: a directory left by an earlier run", ""},
                    AlertedCase{"KingTemporaryDirectoryAlone", false, KingTemporaryDirectory,
                                "DATA\\KING.TMP: a directory left by an earlier run", kUnmadeKingAlerts},
                    AlertedCase{"UsersTemporaryDirectory", true,
                                [](const TempDir& game) { fs::create_directory(game.At("DATA/USERS.TMP")); },
                                "DATA\\USERS.TMP: a directory left by an earlier run", ""}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The king file's record count must fit 16 bits

// A king file of `records` zero records, sparse on disk.
void WriteSparseKingFile(const TempDir& game, std::size_t records) {
  game.Write("DATA/KING.DAT", Bytes{});
  ASSERT_EQ(truncate(game.At("DATA/KING.DAT").c_str(), static_cast<off_t>(records * kKingV16)), 0);
}

// A count at the limit converts. One above it is found before the first
// change: the player files, converted before the king file, stay as they
// were too.
struct KingCountCase {
  const char* name;
  std::size_t records;
  std::string line;  // on standard error, empty where the file converts
};

class Convert17ProgramKingCount : public testing::TestWithParam<KingCountCase> {};

TEST_P(Convert17ProgramKingCount, ConvertsUpToTheLimitAndEndsWithError201AboveIt) {
  const KingCountCase& c = GetParam();
  TempDir game;
  const Bytes users = gamegen::PlayerFileV16(2, 101);
  game.Write("DATA/USERS.DAT", users);
  game.Write("DATA/NPCS.DAT", Bytes{});
  WriteSparseKingFile(game, c.records);
  const std::string kingBefore = Describe(game.At("DATA/KING.DAT"));
  const std::string usersBefore = Describe(game.At("DATA/USERS.DAT"));

  const RunResult run = RunConvert17(game, "y");

  EXPECT_EQ(AllEntries(game.path()),
            (std::vector<std::string>{"DATA/", "DATA/KING.DAT", "DATA/NPCS.DAT", "DATA/USERS.DAT"}));
  if (!c.line.empty()) {
    EXPECT_EQ(run.exitCode, 201) << run.output;
    EXPECT_TRUE(EndsWithReport(run.output, "201"));
    EXPECT_EQ(run.output.substr(0, run.output.find("Runtime error")),
              PlainText(expected_screens::convert17::Answered().str()));
    EXPECT_EQ(run.errors, "convert17: " + c.line + " (runtime error 201)\n");
    EXPECT_EQ(Describe(game.At("DATA/KING.DAT")), kingBefore);
    EXPECT_EQ(Describe(game.At("DATA/USERS.DAT")), usersBefore);
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, Uncoloured(CompleteScreen()));
  EXPECT_TRUE(SameRecords(game.Read("DATA/USERS.DAT"), ExpectedPlayerRun().Convert(users), kPlayerV17));
  // Every record a zero record, as the model converts it.
  EXPECT_TRUE(
      SameRecords(game.Read("DATA/KING.DAT"), ExpectedKingFile(Bytes(c.records * kKingV16, 0)), kKingV17));
}

INSTANTIATE_TEST_SUITE_P(Convert17Program, Convert17ProgramKingCount,
                         testing::Values(KingCountCase{"KingFileOf32767Records", 32767, ""},
                                         KingCountCase{"KingFileOf32768Records", 32768,
                                                       "DATA\\KING.DAT: holds 32768 records, which 0.17 does "
                                                       "not allow (at most 32767)"}),
                         testing_support::CaseName());

}  // namespace
