// The replacement of an old file where the file system cannot replace a
// name in one step: the old file steps aside under its kept name, the
// temporary file takes the name, the kept file goes. Made on real files in
// a scratch directory; the refusal of the rename over the name, and the
// failures of the later steps, come through the system call table. Beside
// it: a leftover put in place, the kept name's rule, and what LookAtEntry
// tells of what stands at a path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "fault_injector.h"
#include "file_bytes.h"
#include "host/host_files.h"
#include "host/kept_name.h"
#include "host/system.h"
#include "io_result.h"
#include "named_case.h"
#include "record_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::PrintTo;
using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;
using testing_support::faults::Call;
using testing_support::faults::Fault;
using testing_support::faults::InjectFaults;
using testing_support::faults::RemoveFaults;

// What DATA holds: each entry's name and its bytes as text ("<dir>" for a
// directory).
using Entries = std::map<std::string, std::string>;
constexpr const char* kDirectory = "<dir>";

class KeptNameTest {
 protected:
  KeptNameTest() : inside_(dir_.path()) { TakeIoResult(); }
  ~KeptNameTest() {
    RemoveFaults();
    // Nothing of this test's bookkeeping reaches the next one.
    testing::internal::CaptureStderr();
    host::RemoveUnfinishedTemporaryFiles();
    testing::internal::GetCapturedStderr();
  }

  void Make(const Entries& entries) const {
    fs::create_directories(dir_.At("DATA"));
    for (const auto& [name, content] : entries) {
      if (content == kDirectory) {
        fs::create_directories(dir_.At("DATA/" + name));
      } else {
        dir_.Write("DATA/" + name, content);
      }
    }
  }

  Entries Left() const {
    Entries entries;
    for (const std::string& name : dir_.List("DATA")) {
      const std::string path = dir_.At("DATA/" + name);
      if (fs::is_directory(fs::symlink_status(path))) {
        entries[name] = kDirectory;
      } else {
        const Bytes bytes = testing_support::ReadFile(path);
        entries[name] = std::string(bytes.begin(), bytes.end());
      }
    }
    return entries;
  }

  // The faults, each strike logged.
  void Inject(const std::vector<Fault>& faults) const { InjectFaults(faults, log_.c_str()); }
  // The strikes that the fault log holds.
  int Strikes() const {
    if (!fs::exists(log_)) return 0;
    const Bytes bytes = testing_support::ReadFile(log_);
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  }

  TempDir dir_;
  ScopedCurrentDirectory inside_;
  const std::string log_ = dir_.At("fault.log");
};

// ---------------------------------------------------------------------------
// The replacement, and a failure or a refusal at each of its steps

struct StepCase {
  const char* name;
  const char* spelled;        // the old file's name in DATA; the program names it in capitals
  const char* stranger;       // a file of someone else's at the kept name, so spelled; "" for none
  std::vector<Fault> faults;  // the refused rename over the name among them
  int strikes;                // of those faults, in all
  int code;                   // of the Rename
  Entries left;               // DATA once the run has removed its unfinished temporary files
};

std::string Capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class SteppingAside : public KeptNameTest, public testing::TestWithParam<StepCase> {};

// As the programs convert a file: the old one open while its temporary file
// is written beside it, both closed, the old one erased and the temporary
// one renamed onto its name; then a failed run removes what it left
// unfinished, first the file's own (convert17 goes on), then all of them
// (the end of the run).
TEST_P(SteppingAside, LeavesTheOldFileOrTheNewOneUnderTheNameOrBothWholeForTheNextRun) {
  const StepCase& c = GetParam();
  Make({{c.spelled, "OLD"}});
  if (*c.stranger != '\0') Make({{c.stranger, "not ours"}});
  const std::string stem = Capitals(std::string(c.spelled).substr(0, std::string(c.spelled).find('.')));
  const std::string dosPath = "DATA\\" + Capitals(c.spelled);
  RecordFile old;
  old.Bind(dosPath);
  old.Open(3);
  RecordFile tmp;
  tmp.Bind("DATA\\" + stem + ".TMP");
  tmp.Create(3);
  tmp.Write(std::array<char, 3>{'N', 'E', 'W'});
  old.Close();
  tmp.Close();
  old.Erase();
  ASSERT_EQ(TakeIoResult(), 0);

  Inject(c.faults);
  tmp.Rename(dosPath);
  const int code = TakeIoResult();
  RemoveFaults();
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(Strikes(), c.strikes) << "the faults that struck";
  testing::internal::CaptureStderr();
  tmp.RemoveUnfinished();
  host::RemoveUnfinishedTemporaryFiles();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Left(), c.left);
}

// The rename over the name, refused as a file system that cannot replace
// a name refuses it.
Fault CannotReplace(const char* tmp) { return Fault{Call::kRename, tmp, 1, EPERM}; }

INSTANTIATE_TEST_SUITE_P(
    Steps, SteppingAside,
    testing::Values(
        // The new file takes the old one's spelling; nothing else is left.
        StepCase{"Replaced", "users.dat", "", {CannotReplace("USERS.TMP")}, 1, 0, {{"users.dat", "NEW"}}},
        // Whatever stands at the kept name, in any spelling, is never
        // replaced: the old file stays, and the temporary file goes.
        StepCase{"KeptNameTaken",
                 "npcs.dat",
                 "NPCS.DA~",
                 {CannotReplace("NPCS.TMP")},
                 1,
                 5,
                 {{"npcs.dat", "OLD"}, {"NPCS.DA~", "not ours"}}},
        // A name that ends in '~' is its own kept name: it never steps aside.
        StepCase{
            "NameIsItsOwnKeptName", "odd.da~", "", {CannotReplace("ODD.TMP")}, 1, 5, {{"odd.da~", "OLD"}}},
        StepCase{"StepAsideFails",
                 "King.Dat",
                 "",
                 {CannotReplace("KING.TMP"), {Call::kRename, "King.Dat", 1, EIO}},
                 2,
                 162,
                 {{"King.Dat", "OLD"}}},
        // From here on the name is missing until the new file takes it: the
        // old file under its kept name and the temporary file, whole, are
        // left for the next run to put in place.
        StepCase{"StepAsideNotDurable",
                 "SCORE.DAT",
                 "",
                 {CannotReplace("SCORE.TMP"), {Call::kFsync, "DATA", 1, EIO}},
                 2,
                 162,
                 {{"SCORE.DA~", "OLD"}, {"SCORE.TMP", "NEW"}}},
        StepCase{"RenameAfterSteppingAsideFails",
                 "bank.dat",
                 "",
                 {{Call::kRename, "BANK.TMP", 0, EPERM}},
                 2,
                 5,
                 {{"bank.da~", "OLD"}, {"BANK.TMP", "NEW"}}},
        // Until the new name is durable, the kept file stays.
        StepCase{"NewNameNotDurable",
                 "news.dat",
                 "",
                 {CannotReplace("NEWS.TMP"), {Call::kFsync, "DATA", 2, EIO}},
                 2,
                 162,
                 {{"news.dat", "NEW"}, {"news.da~", "OLD"}}},
        StepCase{"KeptFileCannotGo",
                 "logs.dat",
                 "",
                 {CannotReplace("LOGS.TMP"), {Call::kUnlink, "logs.da~", 1, EIO}},
                 2,
                 162,
                 {{"logs.dat", "NEW"}, {"logs.da~", "OLD"}}},
        StepCase{"LastSyncFails",
                 "votes.dat",
                 "",
                 {CannotReplace("VOTES.TMP"), {Call::kFsync, "DATA", 3, EIO}},
                 2,
                 162,
                 {{"votes.dat", "NEW"}}}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A leftover put in place

struct LeftoverCase {
  const char* name;
  Entries before;  // DATA before PutLeftoverInPlace of MAIL.TMP onto MAIL.DAT beside MAIL.DA~
  std::vector<Fault> faults;
  int code;
  Entries after;
};

class Leftover : public KeptNameTest, public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftover, TakesTheGamesSpellingAndRemovesTheKeptFile) {
  const LeftoverCase& c = GetParam();
  Make(c.before);
  Inject(c.faults);
  const host::Outcome outcome =
      host::PutLeftoverInPlace("DATA\\MAIL.TMP", "DATA\\MAIL.DAT", "DATA\\MAIL.DA~");
  RemoveFaults();
  EXPECT_EQ(outcome.code, c.code);
  EXPECT_EQ(Strikes(), static_cast<int>(c.faults.size())) << "the faults that struck";
  EXPECT_EQ(Left(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Leftover,
    testing::Values(
        LeftoverCase{
            "LowerCaseKeptFile", {{"mail.da~", "OLD"}, {"MAIL.TMP", "NEW"}}, {}, 0, {{"mail.dat", "NEW"}}},
        LeftoverCase{
            "CapitalKeptFile", {{"MAIL.DA~", "OLD"}, {"MAIL.TMP", "NEW"}}, {}, 0, {{"MAIL.DAT", "NEW"}}},
        LeftoverCase{
            "MixedCaseKeptFile", {{"Mail.Da~", "OLD"}, {"MAIL.TMP", "NEW"}}, {}, 0, {{"Mail.Dat", "NEW"}}},
        LeftoverCase{"WithoutAKeptFile", {{"MAIL.TMP", "NEW"}}, {}, 0, {{"MAIL.DAT", "NEW"}}},
        // Nothing is ever replaced, in any spelling; nothing changes.
        LeftoverCase{"NameNotMissing",
                     {{"Mail.dat", "other"}, {"mail.da~", "OLD"}, {"MAIL.TMP", "NEW"}},
                     {},
                     5,
                     {{"Mail.dat", "other"}, {"mail.da~", "OLD"}, {"MAIL.TMP", "NEW"}}},
        LeftoverCase{"NoTemporaryFile", {{"mail.da~", "OLD"}}, {}, 2, {{"mail.da~", "OLD"}}},
        LeftoverCase{"TemporaryFileIsADirectory",
                     {{"mail.da~", "OLD"}, {"MAIL.TMP", kDirectory}},
                     {},
                     5,
                     {{"mail.da~", "OLD"}, {"MAIL.TMP", kDirectory}}},
        LeftoverCase{"DirectoryAtTheKeptName",
                     {{"mail.da~", kDirectory}, {"MAIL.TMP", "NEW"}},
                     {},
                     5,
                     {{"mail.da~", kDirectory}, {"MAIL.TMP", "NEW"}}},
        // The kept file goes only once the new name is durable.
        LeftoverCase{"NewNameNotDurable",
                     {{"mail.da~", "OLD"}, {"MAIL.TMP", "NEW"}},
                     {{Call::kFsync, "DATA", 1, EIO}},
                     162,
                     {{"mail.dat", "NEW"}, {"mail.da~", "OLD"}}},
        LeftoverCase{"KeptFileCannotGo",
                     {{"mail.da~", "OLD"}, {"MAIL.TMP", "NEW"}},
                     {{Call::kUnlink, "mail.da~", 1, EIO}},
                     162,
                     {{"mail.dat", "NEW"}, {"mail.da~", "OLD"}}}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The kept name's rule, both ways

TEST(KeptName, IsTheNameWithItsLastCharacterTurnedIntoATilde) {
  const struct {
    const char* dosPath;
    const char* kept;
  } cases[] = {
      {"DATA\\MAIL.DAT", "DATA\\MAIL.DA~"},
      {"data\\mail.dat", "data\\mail.da~"},
      {"DATA/USERS.DAT", "DATA/USERS.DA~"},
      {"KING.DAT", "KING.DA~"},
      {"DATA\\NPCS", "DATA\\NPC~"},
      {"DATA\\MAIL.DA~", "DATA\\MAIL.DA~"},
      {"A", "~"},
      {"", ""},
      {"DATA\\", "DATA\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::KeptPath(c.dosPath), c.kept) << c.dosPath;
}

TEST(KeptName, GivesBackTheNameInTheKeptFilesSpelling) {
  const struct {
    const char* kept;
    const char* name;  // as the program names the file
    const char* restored;
  } cases[] = {
      {"mail.da~", "MAIL.DAT", "mail.dat"},
      {"MAIL.DA~", "mail.dat", "MAIL.DAT"},
      {"Mail.Da~", "MAIL.DAT", "Mail.Dat"},
      {"mail.d1~", "MAIL.D1T", "mail.d1t"},
      {"npc~", "NPCS", "npcs"},
      {"users.da~", "MAIL.DAT", "MAIL.DAT"},
      {"mail.da~", "MAIL.DA~", "MAIL.DA~"},
      {"mail.dat", "MAIL.DAT", "MAIL.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::NameBesideKept(c.kept, c.name), c.restored) << c.kept;
}

// ---------------------------------------------------------------------------
// What stands at a path

struct EntryCase {
  const char* name;
  const char* made;  // what is made at DATA/mail.tmp
  host::StandingEntry::Kind kind;
  const char* what;
};

class Standing : public KeptNameTest, public testing::TestWithParam<EntryCase> {
 protected:
  // Makes `made` at `path`; false, with why, where this machine cannot.
  bool MakeEntry(const std::string& made, const std::string& path, std::string& why) const {
    int result = 0;
    if (made == "file" || made == "read-only file" || made == "file with two links") {
      dir_.Write("DATA/mail.tmp", "1234");
      if (made == "read-only file") testing_support::MakeReadOnly(path);
      if (made == "file with two links") result = link(path.c_str(), dir_.At("DATA/other").c_str());
    } else if (made == "directory") {
      result = mkdir(path.c_str(), 0755);
    } else if (made == "link") {
      result = symlink("elsewhere", path.c_str());
    } else if (made == "pipe") {
      result = mkfifo(path.c_str(), 0644);
    } else if (made == "socket") {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      result = path.size() < sizeof address.sun_path
                   ? bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)
                   : (errno = ENAMETOOLONG, -1);
      close(fd);
    } else if (made == "character device") {
      result = mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
    } else if (made == "block device") {
      result = mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0));
    }
    if (result != 0) why = "cannot make a " + made + " here: " + host::HostErrorText(errno);
    return result == 0;
  }
};

TEST_P(Standing, TellsItsNameIdentityLinksAndWhatItIs) {
  const EntryCase& c = GetParam();
  fs::create_directories(dir_.At("DATA"));
  const std::string path = dir_.At("DATA/mail.tmp");
  std::string why;
  if (*c.made != '\0' && !MakeEntry(c.made, path, why)) GTEST_SKIP() << why;

  const host::StandingEntry entry = host::LookAtEntry("DATA\\MAIL.TMP");
  EXPECT_EQ(entry.kind, c.kind);
  EXPECT_EQ(entry.what, c.what);
  if (c.kind == host::StandingEntry::Kind::kNone) {
    EXPECT_EQ(entry.name, "");
    EXPECT_FALSE(entry.identity.known);
    EXPECT_EQ(entry.links, 0u);
    return;
  }
  EXPECT_EQ(entry.name, "mail.tmp") << "as the directory spells it";
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(entry.identity.known);
  EXPECT_EQ(entry.identity.device, static_cast<std::uint64_t>(info.st_dev));
  EXPECT_EQ(entry.identity.number, static_cast<std::uint64_t>(info.st_ino));
  EXPECT_EQ(entry.links, static_cast<std::uint64_t>(info.st_nlink));
  if (std::string(c.made) == "file with two links") {
    EXPECT_EQ(entry.links, 2u);
    EXPECT_EQ(entry.freed, 0u) << "its blocks stay with its other name";
  }
}

using Kind = host::StandingEntry::Kind;
INSTANTIATE_TEST_SUITE_P(
    Kinds, Standing,
    testing::Values(EntryCase{"Nothing", "", Kind::kNone, ""}, EntryCase{"File", "file", Kind::kFile, ""},
                    EntryCase{"ReadOnlyFile", "read-only file", Kind::kReadOnlyFile, ""},
                    EntryCase{"FileWithTwoLinks", "file with two links", Kind::kFile, ""},
                    EntryCase{"Directory", "directory", Kind::kDirectory, "a directory"},
                    EntryCase{"Link", "link", Kind::kLink, "a link"},
                    EntryCase{"Pipe", "pipe", Kind::kOther, "a pipe"},
                    EntryCase{"Socket", "socket", Kind::kOther, "a socket"},
                    EntryCase{"CharacterDevice", "character device", Kind::kOther, "a character device"},
                    EntryCase{"BlockDevice", "block device", Kind::kOther, "a block device"}),
    testing_support::CaseName());

}  // namespace
