#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include "named_case.h"
#include "temp_dir.h"

namespace {

using testing_support::ScopedCurrentDirectory;
using testing_support::TempDir;

struct PathCase {
  const char* name;
  std::vector<std::string> files;  // made before resolving
  const char* dosPath;
  const char* hostPath;
  bool directoryFound;
};

using testing_support::PrintTo;

class ResolveDosPath : public testing::TestWithParam<PathCase> {};

TEST_P(ResolveDosPath, MatchesEntriesIgnoringCase) {
  TempDir dir;
  for (const std::string& file : GetParam().files) dir.Write(file, "x");
  ScopedCurrentDirectory inside(dir.path());
  const host::HostPath resolved = host::ResolveDosPath(GetParam().dosPath);
  EXPECT_EQ(resolved.path, GetParam().hostPath);
  EXPECT_EQ(resolved.directoryFound, GetParam().directoryFound);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDosPath,
    testing::Values(
        PathCase{"exact", {"DATA/MAIL.DAT"}, "DATA\\MAIL.DAT", "DATA/MAIL.DAT", true},
        PathCase{"lower_case_on_disk", {"data/mail.dat"}, "DATA\\MAIL.DAT", "data/mail.dat", true},
        PathCase{"mixed_case_on_disk", {"Data/Mail.Dat"}, "DATA\\MAIL.DAT", "Data/Mail.Dat", true},
        PathCase{"exact_spelling_wins",
                 {"DATA/mail.dat", "DATA/MAIL.DAT"},
                 "DATA\\MAIL.DAT",
                 "DATA/MAIL.DAT",
                 true},
        PathCase{"first_in_byte_order",
                 {"DATA/mail.dat", "DATA/Mail.dat"},
                 "DATA\\MAIL.DAT",
                 "DATA/Mail.dat",
                 true},
        PathCase{
            "new_file_keeps_program_spelling", {"data/mail.dat"}, "DATA\\MAIL.TMP", "data/MAIL.TMP", true},
        PathCase{"missing_directory", {}, "DATA\\MAIL.DAT", "DATA/MAIL.DAT", false},
        PathCase{"file_in_place_of_directory", {"DATA"}, "DATA\\MAIL.DAT", "DATA/MAIL.DAT", false},
        PathCase{"current_directory_file", {"onliners.dat"}, "ONLINERS.DAT", "onliners.dat", true}),
    testing_support::CaseName());

// A directory changed under a run between two looks at one name: the
// second look finds the directory as it is then, whether the listing of the
// first was read long after the directory's last change (and is trusted
// while the directory shows unchanged) or just after it.
struct ChangeCase {
  const char* name;
  std::vector<std::string> files;  // made before the first look
  std::function<void(const TempDir& game)> change;
  const char* before;  // the host path of DATA\MAIL.TMP at the first look
  const char* after;   // and at the second
};

void Rename(const std::string& game, const char* from, const char* to) {
  ASSERT_EQ(std::rename((game + "/" + from).c_str(), (game + "/" + to).c_str()), 0);
}

std::vector<ChangeCase> ChangeCases() {
  return {
      {"made_in_another_spelling",
       {"DATA/MAIL.DAT"},
       [](const TempDir& game) { game.Write("DATA/mail.tmp", "x"); },
       "DATA/MAIL.TMP",
       "DATA/mail.tmp"},
      {"renamed_to_another_spelling",
       {"DATA/mail.tmp"},
       [](const TempDir& game) { Rename(game.path(), "DATA/mail.tmp", "DATA/Mail.Tmp"); },
       "DATA/mail.tmp",
       "DATA/Mail.Tmp"},
      {"exact_spelling_made_beside",
       {"DATA/mail.tmp"},
       [](const TempDir& game) { game.Write("DATA/MAIL.TMP", "x"); },
       "DATA/mail.tmp",
       "DATA/MAIL.TMP"},
      {"removed",
       {"DATA/mail.tmp"},
       [](const TempDir& game) { ASSERT_EQ(std::remove((game.path() + "/DATA/mail.tmp").c_str()), 0); },
       "DATA/mail.tmp",
       "DATA/MAIL.TMP"},
  };
}

// Waits until the directory's last change is older than any file system's
// timestamp granularity, so that its listing is trusted.
void WaitUntilSettled(const std::string& directory) {
  struct stat info;
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  const auto changed =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_ctim.tv_sec) + std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
  std::this_thread::sleep_until(changed + std::chrono::milliseconds(info.st_ctim.tv_nsec == 0 ? 2100 : 200));
}

class DirectoryChangedBetweenLooks : public testing::TestWithParam<std::tuple<ChangeCase, bool>> {};

TEST_P(DirectoryChangedBetweenLooks, SecondLookFindsItAsItIs) {
  const auto& [change, settled] = GetParam();
  TempDir dir;
  for (const std::string& file : change.files) dir.Write(file, "x");
  if (settled) WaitUntilSettled(dir.path() + "/DATA");
  ScopedCurrentDirectory inside(dir.path());
  EXPECT_EQ(host::ResolveDosPath("DATA\\MAIL.TMP").path, change.before);
  change.change(dir);
  EXPECT_EQ(host::ResolveDosPath("DATA\\MAIL.TMP").path, change.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryChangedBetweenLooks,
                         testing::Combine(testing::ValuesIn(ChangeCases()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ChangeCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_long_after_its_last_change"
                                                           : "_just_after_its_last_change");
                         });

// A directory of more names than a listing keeps is still matched whole,
// every name found in its own spelling, also long after its last change,
// when a listing would be trusted.
TEST(LargeDirectory, EveryNameIsMatchedIgnoringCase) {
  TempDir dir;
  constexpr int kFiles = 6000;
  char name[32];
  for (int k = 0; k < kFiles; ++k) {
    std::snprintf(name, sizeof name, "DATA/f%04d.dat", k);
    dir.Write(name, "");
  }
  WaitUntilSettled(dir.path() + "/DATA");
  ScopedCurrentDirectory inside(dir.path());
  for (int k = 0; k < kFiles; k += 97) {
    std::snprintf(name, sizeof name, "DATA\\F%04d.DAT", k);
    char expected[32];
    std::snprintf(expected, sizeof expected, "DATA/f%04d.dat", k);
    EXPECT_EQ(host::ResolveDosPath(name).path, expected);
  }
}

TEST(SameNameIgnoringCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(host::SameNameIgnoringCase("MAIL.DAT", "mail.dat"));
  EXPECT_FALSE(host::SameNameIgnoringCase("MAIL.DAT", "MAIL.DA"));
  EXPECT_FALSE(host::SameNameIgnoringCase("MAIL_DAT", "MAIL.DAT"));
  EXPECT_FALSE(host::SameNameIgnoringCase("\xC4", "\xE4"));
}

}  // namespace
