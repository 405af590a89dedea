// The account that does the file work. Run with root's rights in a game
// whose directories another account owns or can write, the programs work as
// the owner of those directories: a game account that can change the
// directories can otherwise make root's file work act on files that it
// could not touch itself. Without root's rights nothing changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One directory the run works in, as the host reports it.
struct DirectoryOwnership {
  std::string name;  // "the game directory", "DATA"
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits
};

struct AccountDecision {
  enum class Kind {
    kAsItIs,  // work with the rights the program has
    kBecome,  // work as `owner`
    kRefuse,  // no account can be named safely: touch nothing, say `why`
  };
  Kind kind = Kind::kAsItIs;
  std::uint32_t owner = 0;
  std::string why;
};

// Decides from the directories (the game directory first): with root's
// rights, root-owned directories that no group and nobody else can write
// are worked in as root; directories of one other account, as that
// account; anything else (several owners, a root-owned directory that a
// group or others can write) is refused. Without root's rights, as it is.
AccountDecision DecideAccount(bool root, const std::vector<DirectoryOwnership>& directories);

// The exit status of a run that refused to work as root in a directory
// that another account controls: it touched nothing (EX_NOPERM).
inline constexpr int kNoSafeAccountStatus = 77;

struct AccountChange {
  enum class Kind { kAsItIs, kBecame, kRefused };
  Kind kind = Kind::kAsItIs;
  std::string message;  // for kBecame and kRefused: one line for standard error
};

// The account named on the command line (`requested`, as below), looked up
// in the account database before anything else is done: empty when it and
// its group are there, else why not ("there is no account named 'game'").
// An account that is not there is a command line to refuse; one that is
// there and cannot be worked as is TakeWorkingAccount's refusal. Where the
// host looks no account up, empty.
std::string UnknownAccount(const std::string& requested);

// Takes the account to work as for the rest of the run, irreversibly: its
// groups, its group and its user. `requested` is the account the operator
// named ("game", "1234", "game:games", "1234:1234"); empty lets the game's
// directories decide. Call it in the game directory, after its lock is
// taken and before any record file is opened.
AccountChange TakeWorkingAccount(const std::string& requested);

// What is done with root's rights still held, just before the run takes
// the account it works as (the backup directory the run made is given to
// that account); nullptr for nothing.
void SetBeforeTakingAccount(void (*hook)(std::uint32_t owner, std::uint32_t group));

}  // namespace host
