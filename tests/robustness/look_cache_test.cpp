// The look before the first change leaves the host's cache as it found it:
// through the built programs' --check, on game files made cold, warm or
// warm in part on a real disk, what the cache holds of each file the look
// reads whole is, after the run, what it held before, as mincore tells the
// test. A run as an account the host does not answer for (one that neither
// owns the files nor may write them) releases nothing. Skips where the file
// system keeps every page in memory (tmpfs) or the host does not tell.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game_account.h"
#include "named_case.h"
#include "page_residency.h"
#include "programs.h"
#include "robustness_support.h"

namespace {

using namespace robustness;
using testing_support::HeldPages;
using testing_support::PrintTo;
using testing_support::RunResult;

// The account of the run that the host does not answer for: a uid and gid
// that nothing else on the machine uses.
constexpr uid_t kOther = 4827;

// Files of 23 to 26 MB, more than the host reads ahead of a read: the mail
// file of a size that fits both of its layouts, so that the look reads it
// whole.
const testing_support::GameSize kLongFiles = {3, {{"MAIL", 14 * 1436}, {"USERS", 20000}, {"NPCS", 20000}}};
constexpr int kLongRecords = 20000;

enum class Before { kCold, kWarm, kPartly };
// As found: what the cache held before, no more. Kept: every page the look
// read stays, nothing was released.
enum class After { kAsFound, kKept };

struct LookCase {
  std::string name;
  Before before;
  bool asOther;  // run as an account that neither owns the files nor may write them
  After after;
};

struct Watched {
  std::string path;
  std::string dosPath;
  std::vector<bool> before;
};

class LookCache : public testing::TestWithParam<LookCase> {};

TEST_P(LookCache, TheLookLeavesTheCacheAsItFoundIt) {
  const LookCase& c = GetParam();
  if (c.asOther) {
    if (const std::string why = WhyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  }
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    SCOPED_TRACE(program.name);
    PassableScratch scratch;
    const std::string game = scratch.At("game");
    program.writeGame(game, kLongFiles, 23);
    std::vector<Watched> watched;
    for (const testing_support::ConvertedFile& file : program.files) {
      if (kLongFiles.Of(file.name) < kLongRecords) continue;
      const std::string path = game + "/" + file.Path();
      if (const std::string why = testing_support::WhyTheCacheCannotBeSeen(path); !why.empty()) {
        GTEST_SKIP() << why;
      }
      if (c.before == Before::kWarm) {
        ASSERT_TRUE(testing_support::MakeWarm(path, 0, UINT64_MAX));
      }
      if (c.before == Before::kPartly) {
        // A run at its start, one across the end of its first 8 MiB, and
        // its end.
        const std::uint64_t size = std::filesystem::file_size(path);
        for (const auto& [from, to] : {std::pair<std::uint64_t, std::uint64_t>{0, 1 << 20},
                                       {(8 << 20) - 12345, (8 << 20) + 12345},
                                       {size - 5000, size}}) {
          ASSERT_TRUE(testing_support::MakeWarm(path, from, to));
        }
      }
      watched.push_back(Watched{path, file.DosPath(), *HeldPages(path)});
    }
    ASSERT_FALSE(watched.empty());

    const RunResult run =
        c.asOther ? RunAsAccount(kOther, {StartableByAnyAccount(program.path(), scratch), "--check"}, game)
                  : RunWith(program.path(), game, {"--check"});

    for (const Watched& file : watched) {
      SCOPED_TRACE(file.dosPath);
      EXPECT_NE(run.output.find(file.dosPath + ": found, "), std::string::npos)
          << "the look found the file:\n"
          << run.output << run.errors;
      const std::vector<bool> after = *HeldPages(file.path);
      std::size_t lost = 0;  // held before, not after
      std::size_t left = 0;  // held after, not before
      for (std::size_t k = 0; k < after.size(); ++k) {
        lost += file.before[k] && !after[k] ? 1 : 0;
        left += after[k] && !file.before[k] ? 1 : 0;
      }
      EXPECT_EQ(lost, 0U) << "pages the cache held before the look are gone";
      if (c.after == After::kAsFound) {
        EXPECT_EQ(left, 0U) << "of " << after.size() << " pages, " << left
                            << " that the look brought in are still held";
      } else {
        EXPECT_EQ(testing_support::Count(after), after.size()) << "the look released pages";
      }
    }
  }
}

using enum Before;
using enum After;
const LookCase kCases[] = {
    {"ColdFilesAreLeftCold", kCold, false, kAsFound},
    {"WarmFilesStayWarm", kWarm, false, kAsFound},
    {"PartlyWarmFilesKeepTheirWarmPagesAlone", kPartly, false, kAsFound},
    {"AnAccountTheHostDoesNotAnswerForReleasesNothing", kCold, true, kKept},
    {"AnAccountTheHostDoesNotAnswerForLeavesWarmFilesWarm", kWarm, true, kAsFound},
};
INSTANTIATE_TEST_SUITE_P(Check, LookCache, testing::ValuesIn(kCases), testing_support::CaseName());

}  // namespace
