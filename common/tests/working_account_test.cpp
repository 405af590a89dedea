// Which account a run works as, decided from the owners and modes of the game
// directory and DATA: a table of the directories operators have.
#include "host/working_account.h"

#include <gtest/gtest.h>

#include "named_case.h"

namespace {

using host::AccountDecision;
using host::DirectoryOwnership;
using Kind = AccountDecision::Kind;
using testing_support::PrintTo;

// One row of the table: what DecideAccount is given and the answer expected. A row that becomes no
// other account leaves owner at 0, which is then not compared.
struct AccountCase {
  const char* name;
  bool root;
  std::vector<DirectoryOwnership> directories;
  Kind kind;
  std::uint32_t owner;  // for kBecome
  std::string why;      // for kRefuse
};

class DecideAccount : public testing::TestWithParam<AccountCase> {};

TEST_P(DecideAccount, FromTheOwnersOfTheDirectories) {
  const AccountCase& c = GetParam();
  const AccountDecision decision = host::DecideAccount(c.root, c.directories);
  EXPECT_EQ(decision.kind, c.kind);
  if (c.kind == Kind::kBecome) {
    EXPECT_EQ(decision.owner, c.owner);
  }
  // Compared for every kind, so a decision that refuses nothing must come with an empty reason.
  EXPECT_EQ(decision.why, c.why);
}

// Name as the refusals print it, then the owner's uid, the group's gid and the mode.
const DirectoryOwnership kGameOfRoot{"the game directory", 0, 0, 0755};
const DirectoryOwnership kDataOfRoot{"DATA", 0, 0, 0755};
const DirectoryOwnership kGameOfGame{"the game directory", 1234, 1234, 0750};
// Mode 0770 lets group 50 write, and that group is not the game directory's 1234; root still
// becomes uid 1234, since the two owners agree.
const DirectoryOwnership kDataOfGame{"DATA", 1234, 50, 0770};

// Without root, differing owners do not matter. With root, one common owner decides: 0 stays as it
// is, 1234 is become, and 1234 beside 0 is refused. Root's own directories must also be closed to
// others: 0775 is refused for its group, and 01777, which group and others can both write, is
// refused for every account, sticky bit or not.
INSTANTIATE_TEST_SUITE_P(
    Directories, DecideAccount,
    testing::Values(
        AccountCase{"NotRootWorksAsItIs", false, {kGameOfGame, kDataOfRoot}, Kind::kAsItIs, 0, ""},
        AccountCase{"RootInRootsOwnGame", true, {kGameOfRoot, kDataOfRoot}, Kind::kAsItIs, 0, ""},
        AccountCase{"RootInRootsGameWithoutData", true, {kGameOfRoot}, Kind::kAsItIs, 0, ""},
        AccountCase{"RootInTheGamesOwnGame", true, {kGameOfGame, kDataOfGame}, Kind::kBecome, 1234, ""},
        AccountCase{"RootInTheGamesGameWithoutData", true, {kGameOfGame}, Kind::kBecome, 1234, ""},
        AccountCase{"OwnersDiffer",
                    true,
                    {kGameOfGame, kDataOfRoot},
                    Kind::kRefuse,
                    0,
                    "the game directory belongs to uid 1234 and DATA belongs to uid 0: no one account "
                    "can be named to work as"},
        AccountCase{"RootsDataThatAGroupCanWrite",
                    true,
                    {kGameOfRoot, {"DATA", 0, 50, 0775}},
                    Kind::kRefuse,
                    0,
                    "DATA belongs to root, and group gid 50 can write it"},
        AccountCase{"RootsGameThatEveryoneCanWrite",
                    true,
                    {{"the game directory", 0, 0, 01777}, kDataOfRoot},
                    Kind::kRefuse,
                    0,
                    "the game directory belongs to root, and every account can write it"}),
    testing_support::CaseName());

}  // namespace
