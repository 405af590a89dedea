// One look at every file, after the answer and before the first change: the
// run's plan. Through the built programs on real files: the layout each file
// holds, judged from the evidence both ways at every size; files that are
// there and cannot be used (read-only, a pipe, a directory, unreadable for
// the account that works, a read error, a write lease of another process),
// which end the run with nothing touched; a file changed after the look;
// temporary files beside a missing file, put in place only on proof; a disk
// that fails during a conversion; and --check, which prints the same plan
// that the run acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "disk_snapshot.h"
#include "exec_arguments.h"
#include "expected_screens.h"
#include "file_holder.h"
#include "game_account.h"
#include "host/system.h"
#include "named_case.h"
#include "program_launcher.h"
#include "programs.h"
#include "robustness_support.h"
#include "stopping_run.h"
#include "temp_dir.h"

namespace {

using testing_support::WithoutDirectoryTimes;

namespace fs = std::filesystem;
using namespace robustness;
using reference::Judgement;
using testing_support::FileNamed;
using testing_support::PrintTo;
using testing_support::ProgramNamed;
using testing_support::ProgramOf;
using testing_support::RunResult;
using testing_support::TempDir;
namespace screens = expected_screens;

// The account the run works as where a test gives it the game: a uid and
// gid that nothing else on the machine uses.
constexpr uid_t kGame = 4814;
constexpr int kFileInUse = 76;
constexpr int kWarned = 1;

std::string Dat(const std::string& file) { return FileNamed(file).Path(); }
std::string Tmp(const std::string& file) { return FileNamed(file).Temporary(); }
std::string DosPath(const std::string& file) { return FileNamed(file).DosPath(); }
std::string DosTmp(const std::string& file) { return "DATA\\" + file + ".TMP"; }
std::string Release(const std::string& file) { return ProgramOf(file).newRelease; }

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// `records` records of `file` in its old layout, and what a run converts them to.
Bytes Old(const std::string& file, int records, std::uint64_t seed = 29) {
  return testing_support::OldRecords(file, records, seed);
}
Bytes Convert(const std::string& file, const Bytes& old) { return testing_support::ConversionOf(file, old); }
Bytes Behind(Bytes bytes, std::size_t count, std::uint8_t fill) {
  bytes.insert(bytes.end(), count, fill);
  return bytes;
}

// The game of the program that converts `file`: a few records in each of
// its files, and the stale files of its old release.
void WriteOldGame(const std::string& file, const std::string& directory) {
  ProgramOf(file).writeGame(directory, {4, {{"NPCS", 3}, {"KING", 3}}}, 17);
}

// What a run leaves of `files`: the program's files converted in its order
// through the buffers of one run, but those in `left`, which stay as they are.
GameFiles ExpectedAfter(const ProgramUnderTest& program, GameFiles files, const std::set<std::string>& left) {
  reference::Buffers run;
  for (const testing_support::ConvertedFile& file : program.files) {
    if (!left.contains(file.name))
      files.Of(file.name) = reference::FileThrough(file.name, files.Of(file.name), run);
  }
  return files;
}

// Some line of standard error names `path` and says that nothing was touched.
testing::AssertionResult SaysNothingWasTouched(const std::string& errors, const std::string& path) {
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (Has(line, path) && Has(line, "No file was touched.")) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no line names " << path << " and says \"No file was touched.\":\n"
                                     << errors;
}

// The state of a game directory, as DescribeTree gives it; the files in
// `unread` (below the directory) by their status alone, never opened: a file
// under another process's write lease would hold the reader until the
// lease is broken.
std::string Snapshot(const std::string& root, const std::set<std::string>& unread = {}) {
  if (unread.empty()) return testing_support::DescribeTree(root);
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (!unread.contains(relative)) {
      lines.push_back(relative + " " + testing_support::Describe(entry.path()));
      continue;
    }
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    lines.push_back(relative + " inode=" + std::to_string(info.st_ino) + " size=" +
                    std::to_string(info.st_size) + " mtime=" + std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec) + " mode=" + std::to_string(info.st_mode));
  }
  std::sort(lines.begin(), lines.end());
  std::string text = ". " + testing_support::Describe(root) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A process that holds a write lease on a file.
class LeaseHolder : public FileHolder {
 public:
  explicit LeaseHolder(const std::string& path) : FileHolder(path, O_RDONLY, Lease::kWrite) {}
};

// ---------------------------------------------------------------------------
// The layout of a file, judged from its records' evidence both ways (the
// new layout's fixed values in every whole new record; the old layout's
// shape in every whole old record), the sizes deciding only between what
// the evidence allows. Each case's bytes are first judged by the model, so
// that a case tests what its name says.

struct JudgedCase {
  std::string name;
  std::string file;
  std::function<Bytes()> bytes;
  Judgement judgement;
};

// Zeros, but the fixed values of the new king layout at the start of every
// whole new record: every record reads as a converted one, and as an old
// one too (every text empty).
Bytes KingOfBothLayouts(std::size_t size) {
  Bytes bytes(size, 0);
  for (std::size_t at = 45; at < size; at += reference::kKingV17) bytes[at] = 3;
  return bytes;
}

// Bytes that no record of either layout holds, of any file: every text's
// length too long and no fixed value.
Bytes OfNeitherLayout(std::size_t size) { return Bytes(size, 0xFF); }

std::vector<JudgedCase> JudgedCases() {
  using reference::kKingV16;
  using reference::kKingV17;
  return {
      // Converted files with bytes behind their records: left byte for byte.
      {"KingConvertedWithBytesBehind", "KING",
       [] { return Behind(Convert("KING", Old("KING", 3)), 100, 0x41); }, Judgement::kLeftBytesBehind},
      {"MailConvertedWithBytesBehind", "MAIL",
       [] { return Behind(Convert("MAIL", Old("MAIL", 7)), 700, 0x20); }, Judgement::kLeftBytesBehind},
      {"UsersConvertedWithBytesBehind", "USERS",
       [] { return Behind(Convert("USERS", Old("USERS", 5)), 100, 0); }, Judgement::kLeftBytesBehind},
      // 1,265 old mail records and 225 stray bytes: 1,436,000 bytes, a whole
      // number of new records, but none of them carries the new values.
      {"OldMailWithStrayBytesOfANewSize", "MAIL", [] { return Behind(Old("MAIL", 1265), 225, 0xA5); },
       Judgement::kConvert},
      // Evidence both ways: the sizes decide.
      {"BothLayoutsOnlyTheOldSizeFits", "KING", [] { return KingOfBothLayouts(3 * kKingV16); },
       Judgement::kConvert},
      {"BothLayoutsOnlyTheNewSizeFits", "KING", [] { return KingOfBothLayouts(2 * kKingV17); },
       Judgement::kLeft},
      {"BothLayoutsBothSizesFit", "KING", [] { return KingOfBothLayouts(kKingV16 * kKingV17); },
       Judgement::kUndecided},
      {"BothLayoutsNeitherSizeFits", "KING", [] { return KingOfBothLayouts(3 * kKingV17 + 5); },
       Judgement::kUndecided},
      // Evidence neither way.
      {"NeitherLayoutOnlyTheOldSizeFits", "KING", [] { return OfNeitherLayout(3 * kKingV16); },
       Judgement::kConvert},
      {"NeitherLayoutBothSizesFit", "KING", [] { return OfNeitherLayout(kKingV16 * kKingV17); },
       Judgement::kUndecided},
      {"NeitherLayoutNeitherSizeFits", "KING", [] { return OfNeitherLayout(800); }, Judgement::kConvert},
  };
}

class LayoutJudgement : public testing::TestWithParam<JudgedCase> {};

TEST_P(LayoutJudgement, TheRunDoesWhatTheEvidenceSays) {
  const JudgedCase& c = GetParam();
  const Bytes bytes = c.bytes();
  ASSERT_EQ(reference::Judge(c.file, bytes), c.judgement) << "the case's bytes are not what its name says";
  const ProgramUnderTest& program = ProgramOf(c.file);
  TempDir game;
  WriteOldGame(c.file, game.path());
  GameFiles old = ReadGameFiles(game.path());
  old.Of(c.file) = bytes;
  WriteFile(game.At(Dat(c.file)), bytes);

  const RunResult run = RunWith(program.path(), game.path(), {"--yes"});

  const std::string dos = DosPath(c.file), release = Release(c.file);
  const bool left = reference::LeftAsItIs(c.judgement);
  // A file whose layout cannot be told ends the run before the first
  // change: the other files of the game are old, and stay so.
  const bool undecided = c.judgement == Judgement::kUndecided;
  std::set<std::string> leftFiles;
  for (const testing_support::ConvertedFile& file : program.files) {
    if (undecided || (left && file.name == c.file)) leftFiles.insert(file.name);
  }
  EXPECT_EQ(run.exitCode, undecided ? kWarned : 0) << run.output << run.errors;
  EXPECT_EQ(Has(run.output, "Converting " + dos), !left) << run.output;
  EXPECT_EQ(DifferencesFrom(game.path(), ExpectedAfter(program, old, leftFiles)), "");
  const std::size_t behind = bytes.size() % FileNamed(c.file).newRecord;
  switch (c.judgement) {
    case Judgement::kConvert:
      EXPECT_EQ(ReadFile(game.At(Dat(c.file))).size(),
                bytes.size() / FileNamed(c.file).oldRecord * FileNamed(c.file).newRecord);
      break;
    case Judgement::kLeft:
      EXPECT_TRUE(Has(run.output, screens::AlreadyLine(dos, release))) << run.output;
      break;
    case Judgement::kLeftBytesBehind:
      EXPECT_TRUE(Has(run.output, screens::BytesBehindLine(dos, release))) << run.output;
      EXPECT_TRUE(Has(run.errors, dos + ": its records are in the " + release + " layout, with " +
                                      std::to_string(behind) +
                                      " bytes behind them that make no whole record: left as it is"))
          << run.errors;
      break;
    case Judgement::kChangedSince:
      EXPECT_TRUE(Has(run.output, screens::ChangedSinceLine(dos, release))) << run.output;
      break;
    case Judgement::kUndecided:
      EXPECT_FALSE(Has(run.output, "Converting ")) << run.output;
      EXPECT_TRUE(Has(run.output, screens::kWarningLine)) << run.output;
      EXPECT_TRUE(SaysNothingWasTouched(run.errors, dos));
      EXPECT_TRUE(Has(run.errors, "--convert-anyway")) << run.errors;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Evidence, LayoutJudgement, testing::ValuesIn(JudgedCases()),
                         testing_support::CaseName());

// A player record with a value out of range keeps the old shape (its texts
// fit): a file of both sizes is an old file, and the value ends the run as
// the conversion would, with the report for 201 and every file as it was.
struct RangeCase {
  std::string name;
  std::string file;  // USERS or NPCS
  int record;        // from 1
  std::size_t offset;
  std::uint8_t value;
  std::string line;  // on standard error
};

class ValueOutOfRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ValueOutOfRange, InAFileOfBothSizesIsFoundInAnOldFile) {
  const RangeCase& c = GetParam();
  // As many old records as the new layout has bytes: a size of both layouts.
  Bytes players = Old(c.file, static_cast<int>(reference::kPlayerV17));
  players[(c.record - 1) * reference::kPlayerV16 + c.offset] = c.value;
  ASSERT_EQ(reference::Judge(c.file, players), Judgement::kConvert);
  TempDir game;
  WriteOldGame(c.file, game.path());
  WriteFile(game.At(Dat(c.file)), players);
  const std::string before = Snapshot(game.path());

  const RunResult run = RunWith(testing_support::Convert17().path(), game.path(), {"--yes"});

  EXPECT_EQ(run.exitCode, 201) << run.output << run.errors;
  EXPECT_TRUE(testing_support::EndsWithReport(run.output, "201"));
  EXPECT_FALSE(Has(run.output, "Converting ")) << run.output;
  EXPECT_TRUE(Has(run.errors, c.line)) << run.errors;
  EXPECT_EQ(Snapshot(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Players, ValueOutOfRange,
    testing::Values(RangeCase{"UsersByte13", "USERS", 5, 729, 11,
                              "DATA\\USERS.DAT: record 5: field byte13, the byte at offset 729, holds 11, "
                              "which 0.17 does not allow (0 to 10)"},
                    RangeCase{
                        "NpcsByteList1", "NPCS", 2, 290, 15,
                        "DATA\\NPCS.DAT: record 2: field byteList1[4], the byte at offset 290, holds 15, "
                        "which 0.17 does not allow (0 to 14)"}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Files that are there and cannot be used: findings of the look, never a
// skip. The run ends before the first change, every file as it was and no
// temporary file made, with one line on standard error that names the file.

enum class Unusable { kReadOnly, kPipe, kDirectory, kUnreadable, kReadError };

struct UnusableCase {
  std::string name;
  std::string file;
  Unusable how;
  int exitCode;
  bool report;       // the run-time error report ends the screen; else the closing warning
  std::string line;  // on standard error; DOSPATH stands for the file's path
  // The first file's conversion meets it at its open, before it changes
  // anything, as it always did: its progress text (and its alert, where the
  // steps alert) stand before the report.
  bool metAtItsOpen = false;
};

std::vector<UnusableCase> UnusableCases() {
  struct Row {
    const char* name;
    Unusable how;
    const char* line;
  };
  const Row rows[] = {
      {"ReadOnly", Unusable::kReadOnly, "DOSPATH is read-only"},
      {"Pipe", Unusable::kPipe, "DOSPATH is a pipe, not a file"},
      {"Directory", Unusable::kDirectory, "DOSPATH is a directory, not a file"},
      {"Unreadable", Unusable::kUnreadable, "DOSPATH cannot be read by this account"},
      {"ReadError", Unusable::kReadError, "DOSPATH: read of record 1 failed"},
  };
  struct FileRow {
    const char* file;
    const char* title;
    int unusable;   // the status of a file that cannot be used
    bool report;    // ... ended by the run-time error report
    int readError;  // the status of a read error during the look
    bool readErrorReport;
  };
  const FileRow files[] = {
      {"MAIL", "Mail", 5, true, 162, true},
      {"USERS", "Users", 103, true, kWarned, false},
      {"NPCS", "Npcs", 103, true, kWarned, false},
      {"KING", "King", kWarned, false, kWarned, false},
  };
  std::vector<UnusableCase> cases;
  for (const FileRow& file : files) {
    for (const Row& row : rows) {
      std::string line = row.line;
      line.replace(0, 7, DosPath(file.file));
      const bool readError = row.how == Unusable::kReadError;
      const bool first = std::string(file.file) == "MAIL" || std::string(file.file) == "USERS";
      cases.push_back({std::string(file.title) + row.name, file.file, row.how,
                       readError ? file.readError : file.unusable,
                       readError ? file.readErrorReport : file.report, line, first && !readError});
    }
  }
  return cases;
}

// Makes `file` of the game unusable as `how` says; the fault plan of the run
// when it takes one.
std::string MakeUnusable(const std::string& game, const std::string& file, Unusable how) {
  const std::string path = game + "/" + Dat(file);
  switch (how) {
    case Unusable::kReadOnly:
      chmod(path.c_str(), 0444);
      break;
    case Unusable::kPipe:
      fs::remove(path);
      mkfifo(path.c_str(), 0644);
      break;
    case Unusable::kDirectory:
      fs::remove(path);
      fs::create_directories(path + "/inside");
      break;
    case Unusable::kUnreadable:
      // The game belongs to its own account, as whose the run works; that
      // account may write the file but not read it.
      GiveTo(game, kGame);
      chmod(path.c_str(), 0200);
      break;
    case Unusable::kReadError:
      return "read:" + FileNamed(file).Dat() + ":1@look:EIO";
  }
  return "";
}

class CannotBeUsed : public testing::TestWithParam<UnusableCase> {};

TEST_P(CannotBeUsed, IsAFindingThatTouchesNothing) {
  const UnusableCase& c = GetParam();
  if (c.how == Unusable::kUnreadable) {
    if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  }
  const ProgramUnderTest& program = ProgramOf(c.file);
  PassableScratch scratch;
  const std::string game = scratch.At("game");
  WriteOldGame(c.file, game);
  const std::string plan = MakeUnusable(game, c.file, c.how);
  const std::string before = Snapshot(game);
  Environment environment;
  const std::string log = scratch.At("fault.log");
  if (!plan.empty()) environment = {{"QUELMYR_FAULTS", plan}, {"QUELMYR_FAULT_LOG", log}};

  const RunResult run =
      RunWith(plan.empty() ? program.path() : program.faultyPath(), game, {"--yes"}, "", environment);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  if (c.report) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", c.exitCode);
    EXPECT_TRUE(testing_support::EndsWithReport(run.output, code));
  } else {
    EXPECT_TRUE(Has(run.output, screens::kWarningLine)) << run.output;
  }
  const std::string after = AfterTheAnswer(run.output);
  if (c.metAtItsOpen) {
    const std::string progress = "Converting " + DosPath(c.file) + " to " + program.newRelease + " format...";
    const std::string alert = c.file == "MAIL" ? "" : "File-Alert! Denied ACCESS : FILEX\n";
    EXPECT_TRUE(after.starts_with(progress + alert + "Runtime error ")) << run.output;
  } else {
    EXPECT_FALSE(Has(run.output, "Converting ")) << "a file converted before the finding:\n" << run.output;
  }
  EXPECT_FALSE(Has(run.output, " not found. Skipped.")) << run.output;
  EXPECT_TRUE(Has(run.errors, c.line)) << c.line << " is not in:\n" << run.errors;
  EXPECT_TRUE(SaysNothingWasTouched(run.errors, DosPath(c.file)));
  // A temporary file made and removed again by the conversion that met it
  // leaves the time of its directory changed, and nothing else.
  EXPECT_EQ(WithoutDirectoryTimes(Snapshot(game)), WithoutDirectoryTimes(before));
  if (!plan.empty()) {
    EXPECT_FALSE(ReadFile(log).empty()) << "the fault " << plan << " never struck";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CannotBeUsed, testing::ValuesIn(UnusableCases()),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Another process that holds a write lease on a file (a game server that
// watches it): the look finds it, the run ends with 76 and nothing touched,
// --check lists it as a finding; once the lease is given back the same run
// converts.

class HeldUnderALease : public testing::TestWithParam<std::string> {};

TEST_P(HeldUnderALease, IsFoundByTheLookAndTheCheck) {
  const std::string file = GetParam();
  const ProgramUnderTest& program = ProgramOf(file);
  TempDir game;
  WriteOldGame(file, game.path());
  const GameFiles old = ReadGameFiles(game.path());
  LeaseHolder holder(game.At(Dat(file)));
  if (!holder.held()) GTEST_SKIP() << holder.why();
  const std::set<std::string> held = {Dat(file)};
  const std::string before = Snapshot(game.path(), held);
  const std::string inUse = DosPath(file) + " is open in another process";

  const RunResult refused = RunWith(program.path(), game.path(), {"--yes"});
  EXPECT_EQ(refused.exitCode, kFileInUse) << refused.output << refused.errors;
  EXPECT_TRUE(Has(refused.errors, inUse)) << refused.errors;
  EXPECT_TRUE(SaysNothingWasTouched(refused.errors, DosPath(file)));
  EXPECT_EQ(Snapshot(game.path(), held), before);

  const RunResult check = RunWith(program.path(), game.path(), {"--check"});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_TRUE(Has(check.output, inUse)) << check.output;
  EXPECT_EQ(Snapshot(game.path(), held), before);

  holder.LetGo();
  const RunResult run = RunWith(program.path(), game.path(), {"--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(DifferencesFrom(game.path(), program.ConvertedFrom(old)), "");
}

INSTANTIATE_TEST_SUITE_P(Files, HeldUnderALease, testing::Values("MAIL", "USERS", "NPCS", "KING"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// A file changed after the look: at its conversion it is no longer the file
// of the plan (its identity or its size), so it is left as it is, and the
// run ends with the warning. The run is stopped (the test-only build's
// kStop) after the look and before the file's conversion opens it, and the
// file is grown or swapped for another meanwhile.

struct ChangeCase {
  std::string name;
  std::string file;  // the file changed
  std::string plan;  // where the run stops
  // The change is made at the first stop after the file's progress line is
  // on the screen (the conversion's open of the file); else at the first.
  bool atItsOpen;
  bool swap;  // another file of the same size in its place; else records appended
};

class ChangedAfterTheLook : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedAfterTheLook, IsLeftAsItIsAndTheRunWarns) {
  const ChangeCase& c = GetParam();
  const ProgramUnderTest& program = ProgramOf(c.file);
  TempDir game;
  WriteOldGame(c.file, game.path());
  const GameFiles old = ReadGameFiles(game.path());
  const std::string path = game.At(Dat(c.file));
  const Bytes& was = old.Of(c.file);
  const Bytes other = Old(c.file, static_cast<int>(was.size() / FileNamed(c.file).oldRecord), 91);
  const Bytes changed = c.swap ? other : Behind(was, 2 * FileNamed(c.file).oldRecord, 0);
  const std::string progress = "Converting " + DosPath(c.file);

  const StoppedRun stopped =
      RunStopping(program.faultyPath(), game.path(), c.plan, [&](const std::string& screen, pid_t) {
        if (c.atItsOpen && !Has(screen, progress)) return false;
        if (c.swap) {
          WriteFile(path + ".NEW", other);
          fs::rename(path + ".NEW", path);
        } else {
          WriteFile(path, changed);
        }
        return true;
      });

  ASSERT_TRUE(stopped.changed) << "the run never stopped where the change is made (" << stopped.stops
                               << " stops)\n"
                               << stopped.result.output;
  const RunResult& run = stopped.result;
  EXPECT_EQ(run.exitCode, kWarned) << run.output << run.errors;
  EXPECT_TRUE(Has(run.output, screens::kWarningLine)) << run.output;
  EXPECT_TRUE(Has(run.errors, DosPath(c.file) + " changed since the program looked at it")) << run.errors;
  EXPECT_TRUE(ReadFile(path) == changed) << "the changed file was touched";
  EXPECT_FALSE(Exists(game.At(Tmp(c.file))));
  // The files converted before it are converted.
  const GameFiles expected = ExpectedAfter(program, old, {c.file});
  for (const testing_support::ConvertedFile& each : program.files) {
    if (each.name == c.file) break;
    EXPECT_TRUE(ReadFile(game.At(each.Path())) == expected.Of(each.name)) << each.name << " not converted";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedAfterTheLook,
    testing::Values(ChangeCase{"MailGrownAtItsOpen", "MAIL", "open:MAIL.DAT:0:stop", true, false},
                    ChangeCase{"UsersGrownAtItsOpen", "USERS", "open:USERS.DAT:0:stop", true, false},
                    ChangeCase{"NpcsSwappedAsTheUsersFileIsReplaced", "NPCS",
                               "rename:USERS.TMP:1@put-in-place:stop", false, true},
                    ChangeCase{"KingGrownAsTheNpcFileIsReplaced", "KING",
                               "rename:NPCS.TMP:1@put-in-place:stop", false, false},
                    ChangeCase{"KingSwappedAsTheNpcFileIsReplaced", "KING",
                               "rename:NPCS.TMP:1@put-in-place:stop", false, true}),
    testing_support::CaseName());

// A file that grows once its conversion has opened it, and matched its plan
// (the run stopped as its temporary file is made): only the records of the
// plan are converted, never those that came after the look, and before its
// temporary file would take its place the file is found changed: it is
// left grown, and the run warns.
class GrownDuringItsConversion : public testing::TestWithParam<std::string> {};

TEST_P(GrownDuringItsConversion, HasOnlyThePlannedRecordsConverted) {
  const std::string file = GetParam();
  const ProgramUnderTest& program = ProgramOf(file);
  TempDir game;
  WriteOldGame(file, game.path());
  const std::string path = game.At(Dat(file));
  const Bytes planned = ReadFile(path);
  const Bytes grown = Behind(planned, 3 * FileNamed(file).oldRecord, 0);

  const StoppedRun stopped = RunStopping(program.faultyPath(), game.path(), "create:" + file + ".TMP:1:stop",
                                         [&](const std::string&, pid_t) {
                                           WriteFile(path, grown);
                                           return true;
                                         });

  ASSERT_TRUE(stopped.changed) << "the run never made its temporary file\n" << stopped.result.output;
  const RunResult& run = stopped.result;
  const Bytes now = ReadFile(path);
  EXPECT_FALSE(reference::SameConversion(file, now, Convert(file, grown)))
      << "the records that came after the look were converted";
  // Grown while it was converted: left as it is, its planned records never
  // taking its place, and the run warns.
  EXPECT_TRUE(now == grown) << now.size() << " bytes, not the grown file";
  EXPECT_EQ(run.exitCode, kWarned) << run.output << run.errors;
  EXPECT_TRUE(Has(run.errors, DosPath(file) + " changed since the program looked at it")) << run.errors;
  EXPECT_FALSE(Exists(game.At(Tmp(file))));
}

INSTANTIATE_TEST_SUITE_P(Files, GrownDuringItsConversion, testing::Values("MAIL", "USERS", "KING"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// Temporary files beside a missing file. A converted temporary file is put
// in the missing file's place only on proof: the old file that an
// interrupted replacement stepped aside (DATA\X.DA~) holds as many records
// as the temporary file holds converted ones. Any other leftover is named
// and left byte for byte.

struct LeftoverCase {
  std::string name;
  std::string file;  // MAIL or USERS
  int records;       // of the game's file
  int kept;          // old records in the kept file; -1: none
  int converted;     // of the game's records, converted in the temporary file
  bool lowerCase;    // the game directory spelled in lower case
  bool putInPlace;
};

// The name of `relative` ("DATA/MAIL.TMP") as a game spelled in lower case has it.
std::string Spelled(const std::string& relative, bool lowerCase) {
  if (!lowerCase) return relative;
  std::string lower = relative;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

class LeftBesideAMissingFile : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftBesideAMissingFile, IsPutInPlaceOnlyOnProof) {
  const LeftoverCase& c = GetParam();
  const ProgramUnderTest& program = ProgramOf(c.file);
  TempDir game;
  WriteOldGame(c.file, game.path());
  if (c.lowerCase) {
    fs::rename(game.At("DATA"), game.At("data"));
    for (const testing_support::ConvertedFile& each : program.files) {
      fs::rename(game.At("data/" + each.Dat()), game.At(Spelled(each.Path(), true)));
    }
  }
  const Bytes old = Old(c.file, c.records, 37);
  const Bytes whole = Convert(c.file, old);
  const Bytes leftover(
      whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.converted * FileNamed(c.file).newRecord));
  const std::string dat = Spelled(Dat(c.file), c.lowerCase), tmp = Spelled(Tmp(c.file), c.lowerCase);
  const std::string kept = dat.substr(0, dat.size() - 1) + "~";
  fs::remove(game.At(dat));
  WriteFile(game.At(tmp), leftover);
  Bytes keptBytes;
  if (c.kept >= 0) {
    keptBytes.assign(old.begin(),
                     old.begin() + static_cast<std::ptrdiff_t>(c.kept * FileNamed(c.file).oldRecord));
    WriteFile(game.At(kept), keptBytes);
  }

  const RunResult run = RunWith(program.path(), game.path(), {"--yes"});

  if (c.putInPlace) {
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Has(run.errors, "put in its place")) << run.errors;
    EXPECT_TRUE(reference::SameConversion(c.file, ReadFile(game.At(dat)), leftover))
        << "not put in its place";
    EXPECT_FALSE(Exists(game.At(tmp)));
    EXPECT_FALSE(Exists(game.At(kept))) << "the kept file stays";
    // Named in the game's own letter case, and in no other.
    int named = 0;
    for (const std::string& entry : testing_support::AllEntries(game.path())) {
      if (Spelled(entry, true) != Spelled(dat, true)) continue;
      ++named;
      EXPECT_EQ(entry, dat) << "named in another letter case";
    }
    EXPECT_EQ(named, 1);
  } else {
    EXPECT_EQ(run.exitCode, kWarned) << run.output << run.errors;
    EXPECT_TRUE(Has(run.errors, DosTmp(c.file) + ", left by an earlier run, cannot be shown to hold " +
                                    DosPath(c.file) + " whole"))
        << run.errors;
    EXPECT_TRUE(ReadFile(game.At(tmp)) == leftover) << "the leftover was touched";
    EXPECT_FALSE(Exists(game.At(dat)));
    if (c.kept >= 0) {
      EXPECT_TRUE(ReadFile(game.At(kept)) == keptBytes) << "the kept file was touched";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftBesideAMissingFile,
                         testing::Values(
                             // Ten records of a game of 3,000, and nothing to prove them whole.
                             LeftoverCase{"MailPartWithoutProof", "MAIL", 3000, -1, 10, false, false},
                             LeftoverCase{"MailWholeWithoutProof", "MAIL", 3000, -1, 3000, false, false},
                             LeftoverCase{"MailProvenByTheKeptFile", "MAIL", 3000, 3000, 3000, false, true},
                             LeftoverCase{"MailOneRecordShortOfTheKeptFile", "MAIL", 3000, 3000, 2999, false,
                                          false},
                             LeftoverCase{"MailProvenInALowerCaseGame", "MAIL", 300, 300, 300, true, true},
                             LeftoverCase{"UsersPartWithoutProof", "USERS", 300, -1, 10, false, false},
                             LeftoverCase{"UsersProvenByTheKeptFile", "USERS", 300, 300, 300, false, true},
                             LeftoverCase{"UsersProvenInALowerCaseGame", "USERS", 30, 30, 30, true, true}),
                         testing_support::CaseName());

// A temporary name that is a second hard link of the converted file: no
// leftover at all, only a name too many, which the run removes.
class SecondName : public testing::TestWithParam<std::string> {};

TEST_P(SecondName, OfTheConvertedFileIsRemoved) {
  const std::string file = GetParam();
  const ProgramUnderTest& program = ProgramOf(file);
  TempDir game;
  WriteOldGame(file, game.path());
  ASSERT_EQ(RunWith(program.path(), game.path(), {"--yes"}).exitCode, 0);
  const Bytes converted = ReadFile(game.At(Dat(file)));
  ASSERT_EQ(link(game.At(Dat(file)).c_str(), game.At(Tmp(file)).c_str()), 0) << host::HostErrorText(errno);

  const RunResult run = RunWith(program.path(), game.path(), {"--yes"});

  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_TRUE(Has(run.errors, DosTmp(file) + " was a second name of " + DosPath(file))) << run.errors;
  EXPECT_FALSE(Exists(game.At(Tmp(file))));
  EXPECT_TRUE(ReadFile(game.At(Dat(file))) == converted);
  struct stat info {};
  ASSERT_EQ(stat(game.At(Dat(file)).c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, SecondName, testing::Values("MAIL", "USERS"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// The disk fails during a conversion (no room, a quota, a file too large, an
// I/O error), on every write of the temporary file from its first on:
// convert17 ends that file's conversion at its first alert, keeps the old
// file, removes the temporary one, counts the records not written and goes
// on with the next file; convert16 ends at the first failure with its
// report.

struct DiskFailureCase {
  std::string name;
  std::string file;  // the file whose temporary file fails: MAIL or USERS
  std::string error;
  int exitCode;
};

class DiskFailsDuringAConversion : public testing::TestWithParam<DiskFailureCase> {};

TEST_P(DiskFailsDuringAConversion, EndsThatFileAtItsFirstFailure) {
  const DiskFailureCase& c = GetParam();
  const ProgramUnderTest& program = ProgramOf(c.file);
  TempDir game;
  // More records than one write-out holds.
  program.writeGame(game.path(), {400, {{"USERS", 300}, {"NPCS", 3}, {"KING", 3}}}, 19);
  const GameFiles old = ReadGameFiles(game.path());
  const std::string plan = "write:" + c.file + ".TMP:1+:" + c.error;

  const RunResult run = RunWith(program.faultyPath(), game.path(), {"--yes"}, "", {{"QUELMYR_FAULTS", plan}});

  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  EXPECT_TRUE(ReadFile(game.At(Dat(c.file))) == old.Of(c.file)) << "the old file changed";
  EXPECT_FALSE(Exists(game.At(Tmp(c.file))));
  if (program.onFailure == ProgramUnderTest::OnFailure::kRuntimeError) {
    EXPECT_TRUE(testing_support::EndsWithReport(run.output, std::to_string(c.exitCode)));
    return;
  }
  const std::string alert = screens::convert17::alert::Write("FILEX");
  std::size_t alerts = 0;
  for (std::size_t at = run.output.find(alert); at != std::string::npos;
       at = run.output.find(alert, at + 1)) {
    ++alerts;
  }
  EXPECT_EQ(alerts, 1u) << run.output;
  EXPECT_TRUE(Has(run.errors, "records were not written")) << run.errors;
  EXPECT_TRUE(Has(run.output, screens::kWarningLine)) << run.output;
  // The later files are converted: the king file byte for byte, the
  // non-player file record for record (the bytes it carries behind its
  // shorter texts are those of the last users record converted).
  EXPECT_TRUE(ReadFile(game.At(Dat("KING"))) == Convert("KING", old.king));
  const Bytes npcs = ReadFile(game.At(Dat("NPCS")));
  EXPECT_EQ(npcs.size(), 3 * reference::kPlayerV17);
  EXPECT_TRUE(reference::InNewLayout("NPCS", npcs));
}

INSTANTIATE_TEST_SUITE_P(Errors, DiskFailsDuringAConversion,
                         testing::Values(DiskFailureCase{"UsersNoRoom", "USERS", "ENOSPC", kWarned},
                                         DiskFailureCase{"UsersQuota", "USERS", "EDQUOT", kWarned},
                                         DiskFailureCase{"UsersFileTooLarge", "USERS", "EFBIG", kWarned},
                                         DiskFailureCase{"UsersIoError", "USERS", "EIO", kWarned},
                                         DiskFailureCase{"MailNoRoom", "MAIL", "ENOSPC", 101},
                                         DiskFailureCase{"MailQuota", "MAIL", "EDQUOT", 101},
                                         DiskFailureCase{"MailFileTooLarge", "MAIL", "EFBIG", 101},
                                         DiskFailureCase{"MailIoError", "MAIL", "EIO", 162}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// --check prints the plan that the run acts on. For each game directory,
// --check on one copy and --yes on another: the check ends with 0 exactly
// when the run does; where the check names a finding that stops the run,
// the run leaves every file as it was; and for each file the check's "will
// be left as it is" or "found, N records" is the run's "Left as it is." or
// "Converting".

struct AgreementCase {
  std::string name;
  std::string program;
  void (*make)(const std::string& game);  // on the old game of the program
  bool stops = false;                     // a finding that ends the run before its first change
  std::string held = "";                  // a file under another process's write lease
  std::string faults = "";                // the fault plan of a test-only build
  bool needsSecondAccount = false;
  // An old file with bytes behind its last record: the run converts it and
  // leaves them out (status 0, a warning on standard error), which the
  // check counts as a finding, since the upgrade would not carry every byte.
  bool losesBytes = false;
};

void Nothing(const std::string&) {}
void ConvertedOnce(const std::string& game) {
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    if (fs::exists(game + "/" + program.files.front().Path())) {
      RunWith(program.path(), game, {"--yes"});
      return;
    }
  }
}
void Replace(const std::string& game, const std::string& file, const Bytes& bytes) {
  WriteFile(game + "/" + Dat(file), bytes);
}
// Ten records of a conversion under the temporary name, the file itself missing.
void UnprovableLeftover(const std::string& game, const std::string& file) {
  const Bytes converted = Convert(file, ReadFile(game + "/" + Dat(file)));
  fs::remove(game + "/" + Dat(file));
  WriteFile(game + "/" + Tmp(file),
            Bytes(converted.begin(),
                  converted.begin() + static_cast<std::ptrdiff_t>(10 * FileNamed(file).newRecord)));
}

// A game of many mail records, so that ten of them make a part.
void WriteAgreementGame(const AgreementCase& c, const std::string& game) {
  ProgramNamed(c.program).writeGame(game, {40, {{"USERS", 20}, {"NPCS", 3}, {"KING", 3}}}, 23);
  c.make(game);
}

std::vector<AgreementCase> AgreementCases() {
  return {
      {"Convert16CleanOldGame", "convert16", Nothing},
      {"Convert16ConvertedGame", "convert16", ConvertedOnce},
      {"Convert16ConvertedWithBytesBehind", "convert16",
       [](const std::string& game) {
         Replace(game, "MAIL", Behind(Convert("MAIL", Old("MAIL", 7)), 700, 0x20));
       }},
      {"Convert16TornOldFile", "convert16",
       [](const std::string& game) { Replace(game, "MAIL", Behind(Old("MAIL", 7), 100, 0x41)); }, false, "",
       "", false, true},
      {"Convert16ReadOnlyFile", "convert16",
       [](const std::string& game) { MakeUnusable(game, "MAIL", Unusable::kReadOnly); }, true},
      {"Convert16Pipe", "convert16",
       [](const std::string& game) { MakeUnusable(game, "MAIL", Unusable::kPipe); }, true},
      {"Convert16Unreadable", "convert16",
       [](const std::string& game) { MakeUnusable(game, "MAIL", Unusable::kUnreadable); }, true, "", "",
       true},
      {"Convert16ReadErrorInTheLook", "convert16", Nothing, true, "", "read:MAIL.DAT:1@look:EIO"},
      {"Convert16InUse", "convert16", Nothing, true, "DATA/MAIL.DAT"},
      {"Convert16Undecided", "convert16",
       [](const std::string& game) {
         Replace(game, "MAIL", OfNeitherLayout(reference::kMailV15 * reference::kMailV16));
       },
       true},
      {"Convert16MissingFile", "convert16",
       [](const std::string& game) { fs::remove(game + "/" + Dat("MAIL")); }},
      {"Convert16UnprovableLeftover", "convert16",
       [](const std::string& game) { UnprovableLeftover(game, "MAIL"); }, true},
      {"Convert17CleanOldGame", "convert17", Nothing},
      {"Convert17ConvertedGame", "convert17", ConvertedOnce},
      {"Convert17ConvertedWithBytesBehind", "convert17",
       [](const std::string& game) {
         Replace(game, "KING", Behind(Convert("KING", Old("KING", 3)), 100, 0x41));
       }},
      {"Convert17TornOldFile", "convert17",
       [](const std::string& game) { Replace(game, "KING", Behind(Old("KING", 3), 100, 0x41)); }, false, "",
       "", false, true},
      {"Convert17ReadOnlyNpcFile", "convert17",
       [](const std::string& game) { MakeUnusable(game, "NPCS", Unusable::kReadOnly); }, true},
      {"Convert17ReadOnlyKingFile", "convert17",
       [](const std::string& game) { MakeUnusable(game, "KING", Unusable::kReadOnly); }, true},
      {"Convert17UsersPipe", "convert17",
       [](const std::string& game) { MakeUnusable(game, "USERS", Unusable::kPipe); }, true},
      {"Convert17KingDirectory", "convert17",
       [](const std::string& game) { MakeUnusable(game, "KING", Unusable::kDirectory); }, true},
      {"Convert17Unreadable", "convert17",
       [](const std::string& game) { MakeUnusable(game, "USERS", Unusable::kUnreadable); }, true, "", "",
       true},
      {"Convert17ReadErrorInTheLook", "convert17", Nothing, true, "", "read:USERS.DAT:1@look:EIO"},
      {"Convert17RangeFault", "convert17",
       [](const std::string& game) {
         Bytes npcs = ReadFile(game + "/" + Dat("NPCS"));
         npcs[reference::kPlayerV16 + reference::kPlayerByte13] = 11;
         Replace(game, "NPCS", npcs);
       },
       true},
      {"Convert17InUse", "convert17", Nothing, true, "DATA/KING.DAT"},
      {"Convert17Undecided", "convert17",
       [](const std::string& game) {
         Replace(game, "KING", OfNeitherLayout(reference::kKingV16 * reference::kKingV17));
       },
       true},
      {"Convert17MissingDecidingFile", "convert17",
       [](const std::string& game) { fs::remove(game + "/" + Dat("NPCS")); }},
      {"Convert17UnprovableLeftover", "convert17",
       [](const std::string& game) { UnprovableLeftover(game, "USERS"); }, true},
  };
}

// What the check's report says of the file `dos`, and what the run's screen does with it.
enum class Plan { kNothing, kConvert, kLeave };

const char* PlanName(Plan plan) {
  return plan == Plan::kConvert ? "converted" : plan == Plan::kLeave ? "left as it is" : "neither";
}

Plan CheckSays(const std::string& report, const std::string& dos) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(dos + ":")) continue;
    const std::string found = dos + ": found, ";
    if (line.starts_with(found) && line.size() > found.size() &&
        std::isdigit(static_cast<unsigned char>(line[found.size()]))) {
      return Plan::kConvert;
    }
    if (Has(line, "will be left as it is")) return Plan::kLeave;
  }
  return Plan::kNothing;
}

Plan RunDid(const std::string& screen, const std::string& dos) {
  if (Has(screen, "Converting " + dos + " ")) return Plan::kConvert;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(dos + " ") && line.ends_with("Left as it is.")) return Plan::kLeave;
  }
  return Plan::kNothing;
}

class CheckAndRun : public testing::TestWithParam<AgreementCase> {};

TEST_P(CheckAndRun, Agree) {
  const AgreementCase& c = GetParam();
  if (c.needsSecondAccount) {
    if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  }
  const ProgramUnderTest& program = ProgramNamed(c.program);
  PassableScratch scratch;
  const std::string checked = scratch.At("checked"), ran = scratch.At("ran");
  WriteAgreementGame(c, checked);
  WriteAgreementGame(c, ran);
  std::unique_ptr<LeaseHolder> checkedHolder, ranHolder;
  std::set<std::string> unread;
  if (!c.held.empty()) {
    checkedHolder = std::make_unique<LeaseHolder>(checked + "/" + c.held);
    ranHolder = std::make_unique<LeaseHolder>(ran + "/" + c.held);
    if (!checkedHolder->held()) GTEST_SKIP() << checkedHolder->why();
    if (!ranHolder->held()) GTEST_SKIP() << ranHolder->why();
    unread.insert(c.held);
  }
  Environment environment;
  if (!c.faults.empty()) environment = {{"QUELMYR_FAULTS", c.faults}};
  const std::string binary = c.faults.empty() ? program.path() : program.faultyPath();
  const std::string before = Snapshot(ran, unread);

  const RunResult check = RunWith(binary, checked, {"--check"}, "", environment);
  const RunResult run = RunWith(binary, ran, {"--yes"}, "", environment);

  const std::string both = "--check:\n" + check.output + "\n--yes:\n" + run.output + run.errors;
  if (c.losesBytes) {
    EXPECT_EQ(check.exitCode, 1) << both;
    EXPECT_EQ(run.exitCode, 0) << both;
    EXPECT_TRUE(Has(check.output, "the conversion would leave them out")) << both;
    EXPECT_TRUE(Has(run.errors, "a conversion leaves them out")) << both;
  } else {
    EXPECT_EQ(check.exitCode == 0, run.exitCode == 0)
        << "the check ended with " << check.exitCode << ", the run with " << run.exitCode << "\n"
        << both;
  }
  if (c.stops) {
    // Every file as it was: a conversion that met the finding at its open
    // may have made its temporary file and removed it again.
    EXPECT_NE(check.exitCode, 0) << both;
    EXPECT_EQ(WithoutDirectoryTimes(Snapshot(ran, unread)), WithoutDirectoryTimes(before)) << both;
    EXPECT_FALSE(Has(run.output, " DONE")) << both;
    return;
  }
  for (const testing_support::ConvertedFile& file : program.files) {
    const Plan planned = CheckSays(check.output, file.DosPath());
    const Plan done = RunDid(run.output, file.DosPath());
    EXPECT_EQ(PlanName(done), std::string(PlanName(planned))) << file.DosPath() << "\n" << both;
  }
}

INSTANTIATE_TEST_SUITE_P(Games, CheckAndRun, testing::ValuesIn(AgreementCases()),
                         testing_support::CaseName());

}  // namespace
