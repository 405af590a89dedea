// convert16 as the operator runs it: the built program in a game directory,
// keys from a pipe, results checked on disk and on screen. The expected
// records come from the reference model of the layouts (reference_layouts.h),
// never from the program's own conversion code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "converter_screen.h"
#include "disk_snapshot.h"
#include "expected_screens.h"
#include "file_bytes.h"
#include "gamegen.h"
#include "named_case.h"
#include "piped_run.h"
#include "programs.h"
#include "reference_layouts.h"
#include "run_program.h"
#include "runtime_error_report.h"
#include "scoped_tmpfs.h"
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
using testing_support::DescribeTree;
using testing_support::EndsWithReport;
using testing_support::HaveUtf8Locale;
using testing_support::PipedRun;
using testing_support::PlainText;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

// Cases of the tables below print as their names.
using testing_support::PrintTo;

using reference::NewMailLine;
using reference::OldMailLine;
using reference::PutText;
constexpr std::size_t kOldSize = reference::kMailV15;
constexpr std::size_t kNewSize = reference::kMailV16;

// ---------------------------------------------------------------------------
// Running the program

RunResult RunConvert16(const TempDir& game, const PipedRun& run) {
  return RunProgram(testing_support::OptionsFor(testing_support::Convert16().path(), game, run));
}

RunResult RunConvert16(const TempDir& game, const std::string& keys) {
  return RunConvert16(game, PipedRun{keys, {}, false, {}});
}

const Environment kForcedColours = {{"CLICOLOR_FORCE", "1"}};

// ---------------------------------------------------------------------------
// What is on disk

using testing_support::MakeReadOnly;

// ---------------------------------------------------------------------------
// Mail records, built byte by byte at the offsets of the two layouts

// Today's stamp as the program makes it: month, day, year as two digits.
std::string StampOfToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return reference::Stamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// `converted` is the conversion of the whole records of `old`, each record
// stamped with one of the dates read before and after the run.
testing::AssertionResult IsConversionOf(const Bytes& converted, const Bytes& old,
                                        const std::string& stampBefore, const std::string& stampAfter) {
  const std::size_t count = old.size() / kOldSize;
  if (converted.size() != count * kNewSize) {
    return testing::AssertionFailure()
           << "converted file has " << converted.size() << " bytes, expected " << count << " x " << kNewSize;
  }
  std::vector<std::string> stamps;
  for (std::size_t k = 0; k < count; ++k) {
    const auto at = converted.begin() + static_cast<long>(k * kNewSize);
    const std::string stamp(at + 32, at + 38);
    if (at[31] != 6 || (stamp != stampBefore && stamp != stampAfter)) {
      return testing::AssertionFailure()
             << "record " << k + 1 << " has date stamp length " << int{at[31]} << " \"" << stamp
             << "\", expected 6 \"" << stampBefore << "\" (or \"" << stampAfter << "\")";
    }
    stamps.push_back(stamp);
  }
  // One 0.16 record buffer for the whole file, zero at the start and never
  // cleared.
  reference::Buffers buffers;
  const Bytes expected = reference::MailFile(old, buffers.mail, stamps);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (converted[i] != expected[i]) {
      return testing::AssertionFailure()
             << "record " << i / kNewSize + 1 << ", offset " << i % kNewSize << ": byte " << int{converted[i]}
             << ", expected " << int{expected[i]};
    }
  }
  return testing::AssertionSuccess();
}

// A game directory with only the mail file.
void WriteMail(const TempDir& game, const Bytes& mail) { game.Write("DATA/MAIL.DAT", mail); }

// ---------------------------------------------------------------------------
// The screens

using expected_screens::convert16::CompleteScreen;
using expected_screens::convert16::DeclinedScreen;
using expected_screens::convert16::kErasedOnliners;
using expected_screens::convert16::SkippedScreen;

// The output into a pipe without colours: the screen without its marks.
std::string Uncoloured(const std::string& screen) { return PlainText(screen); }

// ---------------------------------------------------------------------------
// A missing mail file

struct MissingCase {
  const char* name;
  void (*prepare)(const TempDir& game);
};

class Convert16MissingMail : public testing::TestWithParam<MissingCase> {};

TEST_P(Convert16MissingMail, WarnsAndLeavesEverything) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 2, 5);
  fs::remove(game.At("DATA/MAIL.DAT"));
  GetParam().prepare(game);
  const std::string before = DescribeTree(game.path());

  const RunResult run = RunConvert16(game, PipedRun{"y", kForcedColours, false, {}});

  EXPECT_EQ(run.exitCode, 1) << "the warning is not a success: " << run.output;
  EXPECT_EQ(DecodeScreen(run.output), SkippedScreen());
  // No cleanup: the online list and the intro screens stay, nothing else
  // is made.
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Convert16MissingMail,
                         testing::Values(MissingCase{"NoMailFile", [](const TempDir&) {}},
                                         MissingCase{"NoDataDirectory",
                                                     [](const TempDir& game) {
                                                       fs::remove_all(game.At("DATA"));
                                                       game.Write("QMINTRO1.ANS", "intro");
                                                     }}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Whole records, partial records, empty files, a leftover temporary file

struct SizeCase {
  const char* name;
  int records;
  std::size_t extraBytes;       // a trailing partial record
  std::size_t leftoverTmpSize;  // a DATA\MAIL.TMP from an earlier run, 0 for none
};

class Convert16Sizes : public testing::TestWithParam<SizeCase> {};

TEST_P(Convert16Sizes, ConvertsEveryWholeRecord) {
  const SizeCase& c = GetParam();
  TempDir game;
  Bytes mail = gamegen::MailFileV15(c.records, 23);
  for (std::size_t i = 0; i < c.extraBytes; ++i) mail.push_back(static_cast<std::uint8_t>(0x41 + i % 26));
  WriteMail(game, mail);
  game.Write("ONLINERS.DAT", "online");
  if (c.leftoverTmpSize > 0) game.Write("DATA/MAIL.TMP", Bytes(c.leftoverTmpSize, 0xEE));

  const std::string stampBefore = StampOfToday();
  const RunResult run = RunConvert16(game, "y");
  const std::string stampAfter = StampOfToday();

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, Uncoloured(CompleteScreen(kErasedOnliners)));
  EXPECT_EQ(game.Read("DATA/MAIL.DAT").size(), static_cast<std::size_t>(c.records) * kNewSize);
  EXPECT_TRUE(IsConversionOf(game.Read("DATA/MAIL.DAT"), mail, stampBefore, stampAfter));
  // The temporary file took the mail file's name; the cleanup ran.
  EXPECT_EQ(AllEntries(game.path()), (std::vector<std::string>{"DATA/", "DATA/MAIL.DAT"}));
}

INSTANTIATE_TEST_SUITE_P(Files, Convert16Sizes,
                         testing::Values(SizeCase{"EmptyFile", 0, 0, 0}, SizeCase{"OneRecord", 1, 0, 0},
                                         SizeCase{"ThreeRecords", 3, 0, 0},
                                         SizeCase{"TrailingPartialRecordDropped", 2, 700, 0},
                                         SizeCase{"OnlyAPartialRecord", 0, kOldSize - 1, 0},
                                         SizeCase{"LeftoverTemporaryFileTruncated", 1, 0, 3 * kNewSize + 17}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// The converted bytes

TEST(Convert16Program, ConvertsEveryFieldAtItsOffsetWithTodaysStamp) {
  std::vector<Bytes> records(4, Bytes(kOldSize, 0));
  {
    Bytes& r = records[0];
    // headText1: a length byte above 30; 30 characters are taken.
    PutText(r, 0, 40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    for (std::size_t i = 31; i < 38; ++i) r[i] = static_cast<std::uint8_t>(0xA0 + i);  // not carried
    r[38] = 0xFF;
    PutText(r, 39, 20, "Meet me at the inn!!" + std::string(10, '#'));
    PutText(r, OldMailLine(1), 70, std::string(70, 'L'));
    PutText(r, OldMailLine(2), 30, std::string(30, 'm') + std::string(40, '#'));
    PutText(r, OldMailLine(3), 71, std::string(70, 'n'));  // length byte above 70
    PutText(r, OldMailLine(14), 12, "second last");
    PutText(r, OldMailLine(15), 255, std::string(70, 'Z'));  // the record's last bytes
  }
  {
    Bytes& r = records[1];
    PutText(r, 0, 3, "Hob" + std::string(27, '#'));
    r[38] = 0x00;
    PutText(r, 39, 5, "Thank" + std::string(25, '#'));
    PutText(r, OldMailLine(1), 10, "0123456789" + std::string(60, '#'));
    PutText(r, OldMailLine(2), 0, std::string(70, '#'));
  }
  records[2][38] = 0x80;  // empty texts and lines
  {
    Bytes& r = records[3];
    PutText(r, 0, 30, std::string(30, 'w'));
    r[38] = 0x7F;
    PutText(r, 39, 30, std::string(30, 's'));
    for (int i = 1; i <= 15; ++i) PutText(r, OldMailLine(i), 69, std::string(69, static_cast<char>('a' + i)));
  }
  Bytes mail;
  for (const Bytes& r : records) mail.insert(mail.end(), r.begin(), r.end());
  const Bytes generated = gamegen::MailFileV15(5, 77);
  mail.insert(mail.end(), generated.begin(), generated.end());

  TempDir game;
  WriteMail(game, mail);
  const std::string stampBefore = StampOfToday();
  const RunResult run = RunConvert16(game, "Y");
  const std::string stampAfter = StampOfToday();
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const Bytes converted = game.Read("DATA/MAIL.DAT");
  ASSERT_EQ(converted.size(), 9 * kNewSize);
  EXPECT_TRUE(IsConversionOf(converted, mail, stampBefore, stampAfter));

  // The cases above, spelled out.
  auto text = [&](std::size_t record, std::size_t offset, std::size_t length) {
    const auto at = converted.begin() + static_cast<long>(record * kNewSize + offset);
    return std::string(at, at + static_cast<long>(length));
  };
  auto byte = [&](std::size_t record, std::size_t offset) {
    return int{converted[record * kNewSize + offset]};
  };
  const std::string stamp = text(0, 32, 6);
  EXPECT_TRUE(stamp == stampBefore || stamp == stampAfter) << stamp;
  // Record 1: headText1 cut to 30, the stamp over the seven old bytes, the
  // head bytes, lines at 71 + 91 (i - 1), no line longer than 70.
  EXPECT_EQ(byte(0, 0), 30);
  EXPECT_EQ(text(0, 1, 30), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(byte(0, 31), 6);
  EXPECT_EQ(byte(0, 38), 0xFF);
  EXPECT_EQ(byte(0, 39), 20);
  EXPECT_EQ(text(0, 40, 30), "Meet me at the inn!!" + std::string(10, '\0'));
  EXPECT_EQ(byte(0, 70), 0);
  EXPECT_EQ(byte(0, 71), 70);
  EXPECT_EQ(text(0, 72, 90), std::string(70, 'L') + std::string(20, '\0'));
  EXPECT_EQ(byte(0, 162), 30);
  EXPECT_EQ(text(0, 163, 90), std::string(30, 'm') + std::string(60, '\0'));
  EXPECT_EQ(byte(0, 253), 70);
  EXPECT_EQ(text(0, 254, 90), std::string(70, 'n') + std::string(20, '\0'));
  EXPECT_EQ(byte(0, 1254), 12);
  EXPECT_EQ(text(0, 1255, 11), "second last");
  EXPECT_EQ(byte(0, 1345), 70);
  EXPECT_EQ(text(0, 1346, 90), std::string(70, 'Z') + std::string(20, '\0'));
  // Record 2: shorter texts; behind their lengths stand the characters that
  // record 1 left there.
  EXPECT_EQ(byte(1, 0), 3);
  EXPECT_EQ(text(1, 1, 30), "HobDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(byte(1, 38), 0);
  EXPECT_EQ(byte(1, 39), 5);
  EXPECT_EQ(text(1, 40, 30), "Thankme at the inn!!" + std::string(10, '\0'));
  EXPECT_EQ(byte(1, 71), 10);
  EXPECT_EQ(text(1, 72, 70), "0123456789" + std::string(60, 'L'));
  EXPECT_EQ(byte(1, 162), 0);
  EXPECT_EQ(text(1, 163, 30), std::string(30, 'm'));
  EXPECT_EQ(byte(1, 253), 0);
  EXPECT_EQ(text(1, 254, 70), std::string(70, 'n'));
  // Record 3: all empty; the old head byte; the stamp again.
  EXPECT_EQ(byte(2, 0), 0);
  EXPECT_EQ(byte(2, 38), 0x80);
  EXPECT_EQ(byte(2, 39), 0);
  EXPECT_EQ(byte(2, 31), 6);
  EXPECT_EQ(text(2, 40, 5), "Thank");
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(byte(2, NewMailLine(i)), 0) << "line " << i;
}

// ---------------------------------------------------------------------------
// Failed file operations end the program with the run-time error report

// A mail file that is there and cannot be used (read-only, also for root; a
// directory in its place) is found before the first change; the conversion
// meets it at its open, before it makes anything, as it always did: the
// report for 005 after the progress text, and nothing touched.
struct UnusableCase {
  const char* name;
  void (*prepare)(const TempDir& game);
};

class Convert16UnusableMail : public testing::TestWithParam<UnusableCase> {};

TEST_P(Convert16UnusableMail, IsRefusedBeforeTheFirstChange) {
  TempDir game;
  gamegen::WriteGameV15(game.path(), 3, 31);
  GetParam().prepare(game);
  const std::string before = DescribeTree(game.path());

  const RunResult run = RunConvert16(game, "y");

  EXPECT_EQ(run.exitCode, 5) << run.output;
  EXPECT_TRUE(EndsWithReport(run.output, "005"));
  EXPECT_NE(run.output.find(expected_screens::convert16::Progress() + "Runtime error 005"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("not found. Skipped."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Something went wrong"), std::string::npos);
  EXPECT_EQ(run.output.find("DONE"), std::string::npos);
  // Nothing changed: no DATA\MAIL.TMP, no cleanup, the mail file as it was.
  EXPECT_EQ(DescribeTree(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Convert16UnusableMail,
                         testing::Values(UnusableCase{"ReadOnlyEvenForRoot",
                                                      [](const TempDir& game) {
                                                        MakeReadOnly(game.At("DATA/MAIL.DAT"));
                                                      }},
                                         UnusableCase{"Directory",
                                                      [](const TempDir& game) {
                                                        fs::remove(game.At("DATA/MAIL.DAT"));
                                                        fs::create_directory(game.At("DATA/MAIL.DAT"));
                                                      }}),
                         testing_support::CaseName());

// Too little room for the temporary file: found before the first change,
// said on standard error with what is needed and what is free, and nothing
// is touched.
TEST(Convert16Program, TooLittleRoomTouchesNothing) {
  TempDir scratch;
  const std::string gameDirectory = scratch.At("game");
  testing_support::ScopedTmpfs disk(gameDirectory, "size=256k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  // 150 records: 170250 bytes fit, the 215400 converted bytes beside them do not.
  const Bytes mail = gamegen::MailFileV15(150, 41);
  testing_support::WriteFile(gameDirectory + "/DATA/MAIL.DAT", mail);
  testing_support::WriteFile(gameDirectory + "/ONLINERS.DAT", Bytes(64, 0));
  const std::string before = DescribeTree(gameDirectory);

  RunOptions options;
  options.program = testing_support::Convert16().path();
  options.directory = gameDirectory;
  options.input = "y";
  options.timeoutSeconds = 20;
  const RunResult run = RunProgram(options);

  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.find("Converting"), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("DATA: the upgrade needs 215,400 bytes free"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("No file was touched"), std::string::npos) << run.errors;
  EXPECT_EQ(DescribeTree(gameDirectory), before);
}

// ---------------------------------------------------------------------------
// The stale file cleanup

struct CleanupCase {
  const char* name;
  std::vector<std::string> files;     // made before the run; a trailing "/" makes a directory
  std::vector<std::string> readOnly;  // of those, the ones made read-only
  std::vector<std::string> lines;     // what the cleanup writes, in order
  std::vector<std::string> left;      // what stays besides DATA\MAIL.DAT
};

const std::vector<std::string> kAllIntroScreens = {
    "DATA/QMINTRO1.ANS", "DATA/QMINTRO1.ASC", "DATA/qmintro2.ans", "DATA/qmintro2.asc",
    "DATA/QMINTRO3.ANS", "DATA/Qmintro3.asc", "DATA/QMINTRO4.ANS", "DATA/QMINTRO4.ASC"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Convert16Cleanup : public testing::TestWithParam<CleanupCase> {};

TEST_P(Convert16Cleanup, ErasesTheStaleFiles) {
  const CleanupCase& c = GetParam();
  TempDir game;
  WriteMail(game, gamegen::MailFileV15(1, 2));
  for (const std::string& file : c.files) {
    if (file.back() == '/') {
      fs::create_directories(game.At(file));
    } else {
      game.Write(file, "stale " + file);
    }
  }
  for (const std::string& file : c.readOnly) MakeReadOnly(game.At(file));

  const RunResult run = RunConvert16(game, PipedRun{"y", kForcedColours, false, {}});

  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::string cleanup;
  for (const std::string& line : c.lines) cleanup += line + "\n";
  if (!cleanup.empty()) cleanup = "{12}" + cleanup;
  EXPECT_EQ(DecodeScreen(run.output), CompleteScreen(cleanup));
  std::vector<std::string> left = With(c.left, {"DATA/", "DATA/MAIL.DAT"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(AllEntries(game.path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Convert16Cleanup,
    testing::Values(
        CleanupCase{"OnlineListInGameDirectory", {"ONLINERS.DAT"}, {}, {"Erasing : ONLINERS.DAT"}, {}},
        CleanupCase{"OnlineListInDataOnly", {"DATA/ONLINERS.DAT"}, {}, {"Erasing : DATA\\ONLINERS.DAT"}, {}},
        CleanupCase{"OnlineListInBothOnlyTheFirstErased",
                    {"ONLINERS.DAT", "DATA/ONLINERS.DAT"},
                    {},
                    {"Erasing : ONLINERS.DAT"},
                    {"DATA/ONLINERS.DAT"}},
        CleanupCase{"OnlineListSpelledInLowerCase", {"onliners.dat"}, {}, {"Erasing : ONLINERS.DAT"}, {}},
        CleanupCase{"NoOnlineList", {}, {}, {"See to it that you erase the file : ONLINERS.DAT !"}, {}},
        CleanupCase{"OnlineListIsADirectory",
                    {"ONLINERS.DAT/"},
                    {},
                    {"See to it that you erase the file : ONLINERS.DAT !"},
                    {"ONLINERS.DAT/"}},
        CleanupCase{"ReadOnlyOnlineList",
                    {"ONLINERS.DAT", "DATA/ONLINERS.DAT"},
                    {"ONLINERS.DAT"},
                    {"Erasing : ONLINERS.DAT", "Unable to delete : ONLINERS.DAT !"},
                    {"ONLINERS.DAT", "DATA/ONLINERS.DAT"}},
        CleanupCase{"ReadOnlyOnlineListInData",
                    {"DATA/ONLINERS.DAT"},
                    {"DATA/ONLINERS.DAT"},
                    {"Erasing : DATA\\ONLINERS.DAT", "Unable to delete : DATA\\ONLINERS.DAT !"},
                    {"DATA/ONLINERS.DAT"}},
        CleanupCase{"IntroScreensErasedSilently",
                    With({"ONLINERS.DAT"}, kAllIntroScreens),
                    {},
                    {"Erasing : ONLINERS.DAT"},
                    {}},
        CleanupCase{"SomeIntroScreensMissing",
                    {"ONLINERS.DAT", "DATA/QMINTRO1.ANS", "DATA/qmintro3.asc"},
                    {},
                    {"Erasing : ONLINERS.DAT"},
                    {}},
        CleanupCase{"ReadOnlyIntroScreens",
                    With({"ONLINERS.DAT"}, kAllIntroScreens),
                    {"DATA/QMINTRO1.ANS", "DATA/qmintro2.asc", "DATA/QMINTRO4.ASC"},
                    {"Erasing : ONLINERS.DAT", "Unable to delete : qmintro1.ans !",
                     "Unable to delete : qmintro2.asc !", "Unable to delete : qmintro4.asc !"},
                    {"DATA/QMINTRO1.ANS", "DATA/qmintro2.asc", "DATA/QMINTRO4.ASC"}},
        CleanupCase{"IntroScreenIsADirectory",
                    {"ONLINERS.DAT", "DATA/QMINTRO2.ANS/", "DATA/QMINTRO2.ASC"},
                    {},
                    {"Erasing : ONLINERS.DAT"},
                    {"DATA/QMINTRO2.ANS/"}},
        CleanupCase{"IntroScreensOutsideDataStay",
                    {"ONLINERS.DAT", "QMINTRO1.ANS", "qmintro2.asc", "DATA/QMINTRO3.ANS"},
                    {},
                    {"Erasing : ONLINERS.DAT"},
                    {"QMINTRO1.ANS", "qmintro2.asc"}}),
    testing_support::CaseName());

}  // namespace
