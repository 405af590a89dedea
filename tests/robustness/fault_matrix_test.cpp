// Every file operation of a conversion, with each failure that can strike
// it, through the built programs on real files. Failures the machine can
// make are made for real (a missing file or directory, mode bits, a
// directory in a file's place, a full tmpfs, a tmpfs without free inodes);
// the others come from the fault plan of the test-only builds, each call
// counted in the step of the file sequence that makes it (the look, the
// old file's open, the copy, the erase...), so that a cell strikes the same
// call however many calls of its kind the run makes before that step. Each cell checks the exit status, the
// whole screen after the answer, and the bytes on disk. What the look finds (a file that is there and cannot
// be used, a read that fails) ends the run before the first change, every file as it was. During a
// conversion, convert16 ends at the first failure with the run-time error report and leaves the mail file as
// its failure table says; convert17 reports the failed step with its
// File-Alert line, keeps the old file and converts the others. A run that
// fails removes the temporary files it made, but one whose old file stepped
// aside under its kept name for it (DATA\MAIL.DA~) where the name could not
// be replaced in one step: the two of them are the file then, for the next
// run to put in place. No run leaves a kept file otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "expected_screens.h"
#include "gamegen.h"
#include "named_case.h"
#include "programs.h"
#include "record_file.h"
#include "robustness_support.h"
#include "temp_dir.h"

namespace {

using testing_support::PrintTo;

namespace fs = std::filesystem;
using namespace robustness;

enum class Make { kSeam, kMissing, kNoDataDirectory, kReadOnly, kDirectory, kFullDisk, kNoInodes };
// The old file of the file concerned after the run: kAside is the old file
// unchanged under its kept name, and nothing under its own.
enum class Old { kKept, kAside, kConverted, kAsMade };
// Its temporary file: a failed run removes the one it made, unless its old
// file stepped aside for it.
enum class Tmp { kNone, kAsMade, kComplete };
// The other files of convert17.
enum class Others { kConverted, kKept, kSizeOnly, kNone };

struct Cell {
  std::string name;
  std::string file;  // MAIL, USERS, NPCS or KING: the program is the one that converts it
  Make make;
  std::string detail;  // the fault plan, or the path (below the game) that is made to fail
  int exitCode;
  std::string screen;  // pattern of everything after the answer
  Old old;
  Tmp tmp;
  Others others = Others::kNone;
  int records = 0;  // of the file concerned; 0 for the default
  // A file of someone else's made below the game before the run, and
  // unchanged after it; "" for none.
  std::string stranger = "";
};

// ---------------------------------------------------------------------------
// The screens

namespace screens16 = expected_screens::convert16;
namespace screens17 = expected_screens::convert17;

const std::string kWarnings = Literal(expected_screens::kWarningLines);
const std::string kSuccess17 = Literal(screens17::SuccessLines());

const std::string kConverting16 = Literal(screens16::Progress());
std::string Ended16(int code) { return kConverting16 + ReportPattern(code); }
// A finding of the look: the report right after the answer, or the
// closing warning, and nothing converted.
const std::string kFoundWarned = "\n*" + Literal(expected_screens::kWarningLines.substr(2));
const std::string kSkipped16 = Literal(screens16::SkipLine()) + kWarnings;

std::string Converting17(const std::string& file) {
  return Literal(screens17::Progress("DATA\\" + file + ".DAT"));
}
std::string Done17(const std::string& file) { return Converting17(file) + Literal(screens17::kDone); }
std::string Skipped17(const std::string& file) {
  return Literal(screens17::SkipLine("DATA\\" + file + ".DAT"));
}
std::string Failing17(const std::string& file, const std::string& alerts) {
  return Converting17(file) + alerts + Literal(screens17::kDone);
}
namespace alert = screens17::alert;
std::string Alert(const std::string& line) { return Literal(line); }
std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}
std::string RenameAlert(const std::string& file) {
  return Alert(alert::Rename("DATA\\" + file + ".TMP", "DATA\\" + file + ".DAT"));
}
// A temporary file that could not be created: every step on it fails.
std::string Unmade(const std::string& file, int records) {
  const std::string t = screens17::TemporaryAlertName(file);
  return Alert(alert::Create(t)) + Alert(alert::Close(t)) + Alert(alert::Access(t)) +
         Alert(alert::SeekFirst(t)) + Times(Alert(alert::Write(t)), records) + Alert(alert::Close(t));
}
// A temporary file that was created but cannot be opened again.
std::string Unopened(const std::string& file, int records) {
  const std::string t = screens17::TemporaryAlertName(file);
  return Alert(alert::Access(t)) + Alert(alert::SeekFirst(t)) + Times(Alert(alert::Write(t)), records) +
         Alert(alert::Close(t));
}

// The exit status of a run that ends with the warning lines.
constexpr int kWarned = 1;

constexpr int kMail = 400;  // more than one buffer of reads
constexpr int kUsers = 3, kNpcs = 2, kKings = 3;
const std::vector<std::pair<std::string, int>> kRecords = {
    {"MAIL", kMail}, {"USERS", kUsers}, {"NPCS", kNpcs}, {"KING", kKings}};

// Records of `file` that reach past the first run of records written
// behind (record_file.h), so that its write-out is one write and the rest
// of the records another.
int PastTheFirstRun(const std::string& file) {
  return static_cast<int>(kWriteRunSize / testing_support::FileNamed(file).newRecord) + 100;
}

// The screen of convert17 with `fragment` in the place of `file`.
std::string Screen17(const std::string& file, const std::string& fragment, bool warned) {
  std::string out;
  for (const std::string f : {"USERS", "NPCS", "KING"}) out += f == file ? fragment : Done17(f);
  return out + (warned ? kWarnings : kSuccess17);
}

// One alert on the file, the rest of the run as usual.
Cell Alerted(std::string name, const std::string& file, const std::string& plan, const std::string& alerts,
             Old old, Tmp tmp, int records = 0) {
  return Cell{std::move(name),
              file,
              Make::kSeam,
              plan,
              kWarned,
              Screen17(file, Failing17(file, alerts), true),
              old,
              tmp,
              Others::kConverted,
              records};
}

std::vector<Cell> Cells() {
  std::vector<Cell> cells = {
      // convert16: the mail file
      {"mail_missing", "MAIL", Make::kMissing, "DATA/MAIL.DAT", kWarned, kSkipped16, Old::kAsMade,
       Tmp::kNone},
      {"mail_directory_missing", "MAIL", Make::kNoDataDirectory, "DATA", kWarned, kSkipped16, Old::kAsMade,
       Tmp::kNone},
      // A file that is there and cannot be used is a finding, never a skip;
      // the conversion meets it at its open, before it makes anything.
      {"mail_is_a_directory", "MAIL", Make::kDirectory, "DATA/MAIL.DAT", 5, Ended16(5), Old::kAsMade,
       Tmp::kNone},
      {"mail_open_read_only", "MAIL", Make::kReadOnly, "DATA/MAIL.DAT", 5, Ended16(5), Old::kKept,
       Tmp::kNone},
      {"mail_look_read_io_error", "MAIL", Make::kSeam, "read:MAIL.DAT:1@look:EIO", 162, ReportPattern(162),
       Old::kKept, Tmp::kNone},
      // The conversion's own open of the old file, after those of the look.
      {"mail_open_io_error", "MAIL", Make::kSeam, "open:MAIL.DAT:1@open-old:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_create_over_read_only_leftover", "MAIL", Make::kReadOnly, "DATA/MAIL.TMP", 5, Ended16(5),
       Old::kKept, Tmp::kAsMade},
      {"mail_create_over_directory", "MAIL", Make::kDirectory, "DATA/MAIL.TMP", 5, Ended16(5), Old::kKept,
       Tmp::kAsMade},
      {"mail_create_no_free_inode", "MAIL", Make::kNoInodes, "", 101, Ended16(101), Old::kKept, Tmp::kNone},
      {"mail_create_io_error", "MAIL", Make::kSeam, "create:MAIL.TMP:1:EIO", 162, Ended16(162), Old::kKept,
       Tmp::kNone},
      {"mail_close_new_fails", "MAIL", Make::kSeam, "close:MAIL.TMP:1@make-temporary:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_reopen_io_error", "MAIL", Make::kSeam, "open:MAIL.TMP:1:EIO", 162, Ended16(162), Old::kKept,
       Tmp::kNone},
      {"mail_seek_fails", "MAIL", Make::kSeam, "seek:MAIL.TMP:1:EINVAL", 162, Ended16(162), Old::kKept,
       Tmp::kNone},
      {"mail_count_fails", "MAIL", Make::kSeam, "stat:MAIL.DAT:1@copy:EIO", 162, Ended16(162), Old::kKept,
       Tmp::kNone},
      {"mail_first_read_io_error", "MAIL", Make::kSeam, "read:MAIL.DAT:1@copy:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_later_read_io_error", "MAIL", Make::kSeam, "read:MAIL.DAT:2@copy:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_first_write_io_error", "MAIL", Make::kSeam, "write:MAIL.TMP:1+:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_later_write_disk_full", "MAIL", Make::kSeam, "write:MAIL.TMP:2+@copy:ENOSPC", 101, Ended16(101),
       Old::kKept, Tmp::kNone, Others::kNone, PastTheFirstRun("MAIL")},
      // Too little room for the temporary file: found before the first change.
      {"mail_too_little_room", "MAIL", Make::kFullDisk, "", kWarned, "", Old::kKept, Tmp::kNone},
      {"mail_close_old_fails", "MAIL", Make::kSeam, "close:MAIL.DAT:1@close-files:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_close_tmp_sync_fails", "MAIL", Make::kSeam, "fsync:MAIL.TMP:1:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_close_tmp_directory_sync_fails", "MAIL", Make::kSeam, "fsync:DATA:1@close-files:EIO", 162,
       Ended16(162), Old::kKept, Tmp::kNone},
      // The erase step looks the old file up (twice) and leaves it for the
      // rename, which replaces it in one step.
      {"mail_erase_io_error", "MAIL", Make::kSeam, "lookup:MAIL.DAT:2@erase:EIO", 162, Ended16(162),
       Old::kKept, Tmp::kNone},
      {"mail_erase_denied", "MAIL", Make::kSeam, "lookup:MAIL.DAT:1@erase:EACCES", 5, Ended16(5), Old::kKept,
       Tmp::kNone},
      {"mail_rename_io_error", "MAIL", Make::kSeam, "rename:MAIL.TMP:1:EIO", 162, Ended16(162), Old::kKept,
       Tmp::kNone},
      // A file system that cannot replace a name: the old file steps aside
      // under its kept name first, and when the rename then fails too, the
      // two of them are left whole for the next run.
      {"mail_cannot_replace_then_rename_fails", "MAIL", Make::kSeam, "rename:MAIL.TMP:0:EPERM", 5, Ended16(5),
       Old::kAside, Tmp::kComplete},
      // Nothing that stands at the kept name is ever replaced: the old file
      // stays where it is.
      {"mail_cannot_replace_kept_name_taken", "MAIL", Make::kSeam, "rename:MAIL.TMP:1:EPERM", 5, Ended16(5),
       Old::kKept, Tmp::kNone, Others::kNone, 0, "DATA/MAIL.DA~"},
      {"mail_rename_directory_sync_fails", "MAIL", Make::kSeam, "fsync:DATA:1@put-in-place:EIO", 162,
       Ended16(162), Old::kConverted, Tmp::kNone},

      // convert17: the users file, whose alerts say FILEX
      {"users_missing", "USERS", Make::kMissing, "DATA/USERS.DAT", 0,
       Skipped17("USERS") + Done17("NPCS") + Done17("KING") + kSuccess17, Old::kAsMade, Tmp::kNone,
       Others::kConverted},
      {"users_directory_missing", "USERS", Make::kNoDataDirectory, "DATA", kWarned,
       Skipped17("USERS") + Skipped17("NPCS") + Skipped17("KING") + kWarnings, Old::kAsMade, Tmp::kNone,
       Others::kNone},
      {"users_is_a_directory", "USERS", Make::kDirectory, "DATA/USERS.DAT", 103,
       Converting17("USERS") + Alert(alert::Access("FILEX")) + ReportPattern(103), Old::kAsMade, Tmp::kNone,
       Others::kKept},
      {"users_open_read_only", "USERS", Make::kReadOnly, "DATA/USERS.DAT", 103,
       Converting17("USERS") + Alert(alert::Access("FILEX")) + ReportPattern(103), Old::kKept, Tmp::kNone,
       Others::kKept},
      // A read that fails while the file is looked at: the warning, nothing touched.
      {"users_look_read_io_error", "USERS", Make::kSeam, "read:USERS.DAT:1@look:EIO", kWarned, kFoundWarned,
       Old::kKept, Tmp::kNone, Others::kKept},
      {"users_open_io_error", "USERS", Make::kSeam, "open:USERS.DAT:1@open-old:EIO", 103,
       Converting17("USERS") + Alert(alert::Access("FILEX")) + ReportPattern(103), Old::kKept, Tmp::kNone,
       Others::kKept},
      // A leftover that the temporary file cannot replace: found before the
      // first change, where the later files would be converted.
      {"users_create_over_read_only_leftover", "USERS", Make::kReadOnly, "DATA/USERS.TMP", kWarned,
       kFoundWarned, Old::kKept, Tmp::kAsMade, Others::kKept},
      {"users_create_io_error", "USERS", Make::kSeam, "create:USERS.TMP:1:EIO", kWarned,
       Screen17("USERS", Failing17("USERS", Unmade("USERS", kUsers)), true), Old::kKept, Tmp::kNone,
       Others::kConverted},
      {"users_count_fails", "USERS", Make::kSeam, "stat:USERS.DAT:1@copy:EIO", 162,
       Converting17("USERS") + ReportPattern(162), Old::kKept, Tmp::kNone, Others::kKept},
      {"all_creates_no_free_inode", "USERS", Make::kNoInodes, "", kWarned,
       Failing17("USERS", Unmade("USERS", kUsers)) + Failing17("NPCS", Unmade("NPCS", kNpcs)) +
           Failing17("KING", Unmade("KING", kKings)) + kWarnings,
       Old::kKept, Tmp::kNone, Others::kKept},
      Alerted("users_reopen_io_error", "USERS", "open:USERS.TMP:1:EIO", Unopened("USERS", kUsers), Old::kKept,
              Tmp::kNone),
      Alerted("users_seek_fails", "USERS", "seek:USERS.TMP:1:EINVAL", Alert(alert::SeekFirst("FILEX")),
              Old::kKept, Tmp::kNone),
      // The record whose read failed is read in the next turn, so the last
      // one is never read: the non-player file's carried bytes differ.
      [] {
        Cell c = Alerted("users_later_read_io_error", "USERS", "read:USERS.DAT:2@copy:EIO",
                         Alert(alert::Read("FILEX")), Old::kKept, Tmp::kNone, 300);
        c.others = Others::kSizeOnly;
        return c;
      }(),
      // A disk that fails ends the file's conversion at its first alert; the
      // non-player file's carried bytes are then those of an earlier users
      // record.
      [] {
        Cell c = Alerted("users_every_write_disk_full", "USERS", "write:USERS.TMP:1+:ENOSPC",
                         Alert(alert::Write("FILEX")), Old::kKept, Tmp::kNone, 300);
        c.others = Others::kSizeOnly;
        return c;
      }(),
      // A write-out that fails once: its records, written again one by one,
      // reach the file, which converts without an alert.
      {"users_write_out_fails_once", "USERS", Make::kSeam, "write:USERS.TMP:1:ENOSPC", 0,
       Screen17("USERS", Done17("USERS"), false), Old::kConverted, Tmp::kNone, Others::kConverted, 300},
      Alerted("users_close_old_fails", "USERS", "close:USERS.DAT:1@close-files:EIO",
              Alert(alert::Close("FILEX")), Old::kKept, Tmp::kNone),
      Alerted("users_close_tmp_sync_fails", "USERS", "fsync:USERS.TMP:1:EIO", Alert(alert::Close("FILEX")),
              Old::kKept, Tmp::kNone),
      Alerted("users_erase_io_error", "USERS", "lookup:USERS.DAT:2@erase:EIO",
              Alert(alert::Delete("FILEX")) + RenameAlert("USERS"), Old::kKept, Tmp::kNone),
      Alerted("users_rename_io_error", "USERS", "rename:USERS.TMP:1:EIO", RenameAlert("USERS"), Old::kKept,
              Tmp::kNone),
      {"users_cannot_replace_steps_aside_first", "USERS", Make::kSeam, "rename:USERS.TMP:1:EPERM", 0,
       Screen17("USERS", Done17("USERS"), false), Old::kConverted, Tmp::kNone, Others::kConverted},
      Alerted("users_cannot_replace_then_rename_fails", "USERS", "rename:USERS.TMP:0:EPERM",
              RenameAlert("USERS"), Old::kAside, Tmp::kComplete),
      {"users_cannot_replace_kept_name_taken", "USERS", Make::kSeam, "rename:USERS.TMP:1:EPERM", kWarned,
       Screen17("USERS", Failing17("USERS", RenameAlert("USERS")), true), Old::kKept, Tmp::kNone,
       Others::kConverted, 0, "DATA/USERS.DA~"},
      Alerted("users_rename_directory_sync_fails", "USERS", "fsync:DATA:1@put-in-place/USERS.DAT:EIO",
              RenameAlert("USERS"), Old::kConverted, Tmp::kNone),

      // convert17: the non-player file decides the closing message
      {"npcs_missing", "NPCS", Make::kMissing, "DATA/NPCS.DAT", kWarned,
       Done17("USERS") + Skipped17("NPCS") + Done17("KING") + kWarnings, Old::kAsMade, Tmp::kNone,
       Others::kConverted},
      // Found by the look: the users file before it stays as it was.
      {"npcs_open_read_only", "NPCS", Make::kReadOnly, "DATA/NPCS.DAT", 103, ReportPattern(103), Old::kKept,
       Tmp::kNone, Others::kKept},
      Alerted("npcs_first_read_io_error", "NPCS", "read:NPCS.DAT:1@copy:EIO", Alert(alert::Read("FILEX")),
              Old::kKept, Tmp::kNone),

      // convert17: the king file, whose alerts give the real paths
      {"king_missing", "KING", Make::kMissing, "DATA/KING.DAT", 0,
       Done17("USERS") + Done17("NPCS") + Skipped17("KING") + kSuccess17, Old::kAsMade, Tmp::kNone,
       Others::kConverted},
      {"king_is_a_directory", "KING", Make::kDirectory, "DATA/KING.DAT", kWarned, kFoundWarned, Old::kAsMade,
       Tmp::kNone, Others::kKept},
      {"king_open_read_only", "KING", Make::kReadOnly, "DATA/KING.DAT", kWarned, kFoundWarned, Old::kKept,
       Tmp::kNone, Others::kKept},
      {"king_look_read_io_error", "KING", Make::kSeam, "read:KING.DAT:1@look:EIO", kWarned, kFoundWarned,
       Old::kKept, Tmp::kNone, Others::kKept},
      Alerted("king_open_io_error", "KING", "open:KING.DAT:1@open-old:EIO",
              Alert(alert::Access("DATA\\KING.DAT")) + Alert(alert::FileSize("DATA\\KING.DAT")) +
                  Alert(alert::Close("DATA\\KING.DAT")),
              Old::kKept, Tmp::kNone),
      {"king_create_over_read_only_leftover", "KING", Make::kReadOnly, "DATA/KING.TMP", kWarned, kFoundWarned,
       Old::kKept, Tmp::kAsMade, Others::kKept},
      Alerted("king_create_io_error", "KING", "create:KING.TMP:1:EIO", Unmade("KING", kKings), Old::kKept,
              Tmp::kNone),
      Alerted("king_close_new_fails", "KING", "close:KING.TMP:1@make-temporary:EIO",
              Alert(alert::Close("DATA\\KING.TMP")), Old::kKept, Tmp::kNone),
      Alerted("king_reopen_io_error", "KING", "open:KING.TMP:1:EIO", Unopened("KING", kKings), Old::kKept,
              Tmp::kNone),
      Alerted("king_seek_fails", "KING", "seek:KING.TMP:1:EINVAL", Alert(alert::SeekFirst("DATA\\KING.TMP")),
              Old::kKept, Tmp::kNone),
      Alerted("king_count_fails", "KING", "stat:KING.DAT:1@copy:EIO",
              Alert(alert::FileSize("DATA\\KING.DAT")), Old::kKept, Tmp::kNone),
      Alerted("king_first_read_io_error", "KING", "read:KING.DAT:1@copy:EIO",
              Alert(alert::Read("DATA\\KING.DAT")), Old::kKept, Tmp::kNone),
      // The first write-out, met by the Write that finds the buffer full,
      // fails once: its records, written again one by one, reach the file.
      {"king_first_write_io_error", "KING", Make::kSeam, "write:KING.TMP:1:EIO", 0,
       Screen17("KING", Done17("KING"), false), Old::kConverted, Tmp::kNone, Others::kConverted,
       PastTheFirstRun("KING")},
      // Few records: all of them are written by the flush before the close,
      // whose failure ends the file's conversion at its first alert.
      Alerted("king_write_disk_full_few_records", "KING", "write:KING.TMP:1+:ENOSPC",
              Alert(alert::Write("DATA\\KING.TMP")), Old::kKept, Tmp::kNone),
      {"king_too_little_room", "KING", Make::kFullDisk, "", kWarned, "", Old::kKept, Tmp::kNone,
       Others::kKept, 1200},
      Alerted("king_close_old_fails", "KING", "close:KING.DAT:1@close-files:EIO",
              Alert(alert::Close("DATA\\KING.DAT")), Old::kKept, Tmp::kNone),
      Alerted("king_close_tmp_sync_fails", "KING", "fsync:KING.TMP:1:EIO",
              Alert(alert::Close("DATA\\KING.TMP")), Old::kKept, Tmp::kNone),
      Alerted("king_close_tmp_directory_sync_fails", "KING", "fsync:DATA:1@close-files/KING.DAT:EIO",
              Alert(alert::Close("DATA\\KING.TMP")), Old::kKept, Tmp::kNone),
      Alerted("king_erase_io_error", "KING", "lookup:KING.DAT:2@erase:EIO",
              Alert(alert::Delete("DATA\\KING.DAT")) + RenameAlert("KING"), Old::kKept, Tmp::kNone),
      Alerted("king_rename_io_error", "KING", "rename:KING.TMP:1:EIO", RenameAlert("KING"), Old::kKept,
              Tmp::kNone),
      Alerted("king_rename_directory_sync_fails", "KING", "fsync:DATA:1@put-in-place/KING.DAT:EIO",
              RenameAlert("KING"), Old::kConverted, Tmp::kNone),
  };
  return cells;
}

// ---------------------------------------------------------------------------
// The game and what the run should leave

struct Game : GameFiles {
  std::string directory;
};

// The converted bytes of each file, as a run that reads every record leaves
// them; a skipped users file converts nothing, so the non-player file's
// buffer starts empty.
GameFiles Convert(const GameFiles& game, bool usersSkipped) {
  GameFiles old = game;
  if (usersSkipped) old.users.clear();
  return Converted(old);
}

bool SameFile(const std::string& file, const Bytes& actual, const Bytes& expected) {
  return file == "MAIL" ? reference::SameMailIgnoringStamps(actual, expected) : actual == expected;
}

std::string Dat(const std::string& file) { return "DATA/" + file + ".DAT"; }
std::string TmpOf(const std::string& file) { return "DATA/" + file + ".TMP"; }

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode;
}

class FaultMatrix : public testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, EachFailureOfEachStepEndsAsPromised) {
  const Cell& c = GetParam();
  testing_support::TempDir scratch;
  Game game;
  game.directory = scratch.At("game");
  fs::create_directories(game.directory);
  std::unique_ptr<ScopedTmpfs> disk;
  const bool smallDisk = c.make == Make::kFullDisk || c.make == Make::kNoInodes;
  if (smallDisk) {
    disk = std::make_unique<ScopedTmpfs>(game.directory, "size=64m,nr_inodes=4096");
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
  }

  // The game, with the file concerned of `records` records.
  const auto count = [&](const std::string& file, int standard) {
    return file == c.file && c.records > 0 ? c.records : standard;
  };
  const ProgramUnderTest& programUnderTest = testing_support::ProgramOf(c.file);
  testing_support::GameSize size;
  for (const auto& [file, standard] : kRecords) size.byFile[file] = count(file, standard);
  programUnderTest.writeGame(game.directory, size, 7);
  for (const auto& file : programUnderTest.files)
    game.Of(file.name) = ReadFile(game.directory + "/" + file.Path());
  const std::string dat = game.directory + "/" + Dat(c.file);
  const std::string tmp = game.directory + "/" + TmpOf(c.file);
  const std::string kept = game.directory + "/" + testing_support::FileNamed(c.file).Kept();
  const mode_t oldMode = ModeOf(dat);
  const Bytes strangers(40, 0x3F);
  if (!c.stranger.empty()) WriteFile(game.directory + "/" + c.stranger, strangers);

  // The failure.
  Environment environment;
  std::string program = programUnderTest.path();
  const std::string target = game.directory + "/" + c.detail;
  const std::string log = scratch.At("fault.log");
  Bytes leftover;
  switch (c.make) {
    case Make::kSeam:
      program = programUnderTest.faultyPath();
      environment = {{"QUELMYR_FAULTS", c.detail}, {"QUELMYR_FAULT_LOG", log}};
      break;
    case Make::kMissing:
    case Make::kNoDataDirectory:
      fs::remove_all(target);
      break;
    case Make::kReadOnly:
      if (!Exists(target)) {
        leftover = Bytes(100, 0x5A);
        WriteFile(target, leftover);
      }
      ASSERT_EQ(chmod(target.c_str(), 0444), 0);
      break;
    case Make::kDirectory:
      fs::remove(target);
      fs::create_directories(target + "/inside");
      break;
    case Make::kFullDisk:
      ASSERT_TRUE(disk->Remount("size=" + std::to_string(disk->UsedBytes() + std::uint64_t{100} * 1024)));
      break;
    case Make::kNoInodes:
      ASSERT_TRUE(disk->Remount("nr_inodes=" + std::to_string(disk->UsedInodes())));
      break;
  }

  const testing_support::RunResult run = RunIn(program, game.directory, "y", environment);

  // On screen.
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  const std::string screen = AfterTheAnswer(run.output);
  EXPECT_TRUE(std::regex_match(screen, std::regex(c.screen))) << screen << "\nexpected:\n" << c.screen;
  if (c.make == Make::kSeam) {
    EXPECT_FALSE(ReadFile(log).empty()) << "the fault " << c.detail << " never struck";
  }

  // On disk: the file concerned.
  const bool usersSkipped = c.file == "USERS" && c.make == Make::kMissing;
  const GameFiles expected = Convert(game, usersSkipped);
  const Bytes& original = game.Of(c.file);
  switch (c.old) {
    case Old::kKept:
      EXPECT_TRUE(ReadFile(dat) == original) << "the old file changed";
      EXPECT_EQ(ModeOf(dat),
                c.make == Make::kReadOnly && c.detail == Dat(c.file) ? (oldMode & ~0222) : oldMode);
      break;
    case Old::kAside:
      EXPECT_FALSE(Exists(dat));
      EXPECT_TRUE(ReadFile(kept) == original) << "the old file is not whole under its kept name";
      break;
    case Old::kConverted:
      EXPECT_TRUE(SameFile(c.file, ReadFile(dat), expected.Of(c.file))) << "not converted in place";
      break;
    case Old::kAsMade:
      if (c.make == Make::kDirectory) {
        EXPECT_TRUE(IsDirectory(dat + "/inside"));
      } else {
        EXPECT_FALSE(Exists(c.make == Make::kNoDataDirectory ? target : dat));
      }
      break;
  }
  if (!c.stranger.empty()) {
    EXPECT_TRUE(ReadFile(game.directory + "/" + c.stranger) == strangers) << c.stranger << " changed";
  } else if (c.old != Old::kAside) {
    EXPECT_FALSE(Exists(kept)) << "a kept file is left";
  }
  const Bytes tmpBytes = ReadFile(tmp);
  switch (c.tmp) {
    case Tmp::kNone:
      EXPECT_FALSE(Exists(tmp));
      break;
    case Tmp::kAsMade:
      if (c.make == Make::kDirectory) {
        EXPECT_TRUE(IsDirectory(tmp + "/inside"));
      } else {
        EXPECT_TRUE(tmpBytes == leftover) << "the read-only leftover changed";
      }
      break;
    case Tmp::kComplete:
      EXPECT_TRUE(SameFile(c.file, tmpBytes, expected.Of(c.file))) << "the temporary file is not complete";
      break;
  }

  // On disk: the rest of the game.
  // No cleanup after a failure or a skip.
  for (const std::string& stale : programUnderTest.staleFiles) {
    if (c.make == Make::kNoDataDirectory && stale.starts_with("DATA/")) continue;
    EXPECT_TRUE(Exists(game.directory + "/" + stale)) << stale;
  }
  for (const std::string& other : programUnderTest.FileNames()) {
    if (other == c.file) continue;
    const std::string path = game.directory + "/" + Dat(other);
    const Bytes now = ReadFile(path);
    if (c.others == Others::kNone) {
      EXPECT_FALSE(Exists(path));
    } else if (c.others == Others::kSizeOnly) {
      EXPECT_EQ(now.size(), expected.Of(other).size()) << other;
    } else if (c.others == Others::kConverted) {
      EXPECT_TRUE(now == expected.Of(other)) << other << " not converted";
      EXPECT_FALSE(Exists(game.directory + "/" + TmpOf(other)));
    } else {
      EXPECT_TRUE(now == game.Of(other)) << other << " changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, testing::ValuesIn(Cells()), testing_support::CaseName());

}  // namespace
