#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(SameNameIgnoringCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(host::SameNameIgnoringCase("MAIL.DAT", "mail.dat"));
  EXPECT_FALSE(host::SameNameIgnoringCase("MAIL.DAT", "MAIL.DA"));
  EXPECT_FALSE(host::SameNameIgnoringCase("MAIL_DAT", "MAIL.DAT"));
  EXPECT_FALSE(host::SameNameIgnoringCase("\xC4", "\xE4"));
}

}  // namespace
