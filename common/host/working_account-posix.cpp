#include "working_account.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "directory_handles-posix.h"
#include "system.h"

namespace host {
namespace {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // from the account database; empty when it has no entry
};

AccountChange Refused(const std::string& why) {
  return AccountChange{AccountChange::Kind::kRefused, why + ". No file was touched."};
}

// A whole decimal number, or nothing.
std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

std::string Described(const Account& account) {
  return "uid " + std::to_string(account.uid) + (account.name.empty() ? "" : " (" + account.name + ")") +
         ", gid " + std::to_string(account.gid);
}

// The account database's calls that keep their answer in a static area
// (getpwnam and the like, each marked NOLINT) are safe here: accounts are
// looked up by the main thread alone, before the work begins.

// The account named on the command line: a name or a uid, then optionally
// ":" and a group name or gid.
std::optional<Account> NamedAccount(const std::string& requested, std::string& why) {
  const std::size_t colon = requested.find(':');
  const std::string user = requested.substr(0, colon);
  const std::string groupName = colon == std::string::npos ? "" : requested.substr(colon + 1);
  Account account;
  const passwd* entry = nullptr;
  if (const auto uid = Number(user)) {
    account.uid = *uid;
    entry = getpwuid(account.uid);  // NOLINT(concurrency-mt-unsafe)
  } else {
    entry = user.empty() ? nullptr : getpwnam(user.c_str());  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) {
      why = "there is no account named '" + user + "'";
      return std::nullopt;
    }
    account.uid = entry->pw_uid;
  }
  if (entry != nullptr) {
    account.name = entry->pw_name;
    account.gid = entry->pw_gid;
  }
  if (!groupName.empty()) {
    if (const auto gid = Number(groupName)) {
      account.gid = *gid;
    } else if (const struct group* found = getgrnam(groupName.c_str())) {  // NOLINT(concurrency-mt-unsafe)
      account.gid = found->gr_gid;
    } else {
      why = "there is no group named '" + groupName + "'";
      return std::nullopt;
    }
  } else if (entry == nullptr) {
    why = "uid " + user + " has no account entry: name its group too (--user=" + user + ":GROUP)";
    return std::nullopt;
  }
  return account;
}

// The owner of the game's directories, as an account: its entry in the
// account database, or else the group of the game directory.
std::optional<Account> OwnerAccount(std::uint32_t owner, std::uint32_t directoryGroup, std::string& why) {
  Account account;
  account.uid = owner;
  if (const passwd* entry = getpwuid(owner)) {  // NOLINT(concurrency-mt-unsafe)
    account.name = entry->pw_name;
    account.gid = entry->pw_gid;
    return account;
  }
  if (directoryGroup == 0) {
    why = "the game's directories belong to uid " + std::to_string(owner) +
          ", which has no account entry, and to root's group";
    return std::nullopt;
  }
  account.gid = directoryGroup;
  return account;
}

void (*beforeTaking)(std::uint32_t owner, std::uint32_t group) = nullptr;

// Takes the account's groups, group and user, for good.
bool Become(const Account& account, std::string& why) {
  if (beforeTaking != nullptr) beforeTaking(account.uid, account.gid);
  const bool groups =
      account.name.empty() ? setgroups(0, nullptr) == 0 : initgroups(account.name.c_str(), account.gid) == 0;
  if (!groups || setresgid(account.gid, account.gid, account.gid) != 0 ||
      setresuid(account.uid, account.uid, account.uid) != 0) {
    why = "cannot work as " + Described(account) + " (" + HostErrorText(errno) + ")";
    return false;
  }
  // Root's rights must be gone for good.
  if (account.uid != 0 && (setuid(0) == 0 || seteuid(0) == 0)) {
    why = "root's rights could not be given up";
    return false;
  }
  return true;
}

std::optional<DirectoryOwnership> OwnershipOf(int directory, const std::string& name) {
  struct stat info;
  if (fstat(directory, &info) != 0) return std::nullopt;
  return DirectoryOwnership{name, info.st_uid, info.st_gid, static_cast<std::uint32_t>(info.st_mode & 07777)};
}

// The game directory as the account was decided by it, and the decision.
std::optional<DirectoryOwnership> decidedGame;
AccountDecision decided;

// A directory opened after the decision must give the same decision beside
// the game directory: no other owner, no directory that others can write.
bool PassesTheDecision(int directory, const std::string& path) {
  const std::optional<DirectoryOwnership> ownership = OwnershipOf(directory, path);
  if (!ownership || !decidedGame) return false;
  const AccountDecision again = DecideAccount(true, {*decidedGame, *ownership});
  if (again.kind == decided.kind && again.owner == decided.owner) return true;
  // Another owner, or the same one with rights the decision would not take.
  const std::string why = ownership->owner != decidedGame->owner
                              ? path + " belongs to uid " + std::to_string(ownership->owner)
                              : again.why;
  WriteDiagnostic(why + ", unlike the directories the run decided on: not used");
  return false;
}

// DATA, opened again as the account now worked as, must be the directory
// decided on.
std::optional<std::string> SeenAsTheAccount(const std::string& account) {
  const Reopened reopened = ReopenDirectoriesAsThisAccount();
  if (reopened.ok) return std::nullopt;
  const std::string path = reopened.path;
  if (reopened.error != 0) {
    return path + " cannot be opened as " + account + " (" + HostErrorText(reopened.error) +
           "): the run could reach it only with root's rights";
  }
  return path + " is no longer the directory the run decided on";
}

}  // namespace

void SetBeforeTakingAccount(void (*hook)(std::uint32_t owner, std::uint32_t group)) { beforeTaking = hook; }

std::string UnknownAccount(const std::string& requested) {
  std::string why;
  if (!requested.empty()) NamedAccount(requested, why);
  return why;
}

AccountChange TakeWorkingAccount(const std::string& requested) {
  const bool root = geteuid() == 0;
  std::string why;
  if (!requested.empty()) {
    const std::optional<Account> account = NamedAccount(requested, why);
    if (!account) return Refused(why);
    if (!root) {
      if (account->uid == geteuid() && account->gid == getegid()) return AccountChange{};
      return Refused("only root can work as another account (--user=" + requested + ")");
    }
    // DATA opened now, with root's rights, is opened again as the account
    // below: an account that cannot reach it is refused, rather than
    // finding no DATA and no files in it.
    PlaceDosPath("DATA\\.");
    if (!Become(*account, why)) return Refused(why);
    if (const auto unseen = SeenAsTheAccount(Described(*account))) return Refused(*unseen);
    return AccountChange{AccountChange::Kind::kBecame,
                         "working as " + Described(*account) + ", as --user asks" +
                             (account->uid == 0 ? "" : ", without root's rights")};
  }
  if (!root) return AccountChange{};

  // The game directory and DATA, through the very handles the run works in.
  std::vector<DirectoryOwnership> directories;
  const PlacedPath game = PlaceDosPath(".");
  if (const auto ownership = OwnershipOf(game.directory, "the game directory")) {
    directories.push_back(*ownership);
  }
  const PlacedPath data = PlaceDosPath("DATA\\.");
  if (data.directoryFound) {
    if (const auto ownership = OwnershipOf(data.directory, data.directoryPath)) {
      directories.push_back(*ownership);
    }
  } else if (data.directoryError != ENOENT && data.directoryError != ENOTDIR) {
    // There, but its owner cannot be seen: no account can be named for it.
    return Refused(data.directoryPath + " is there but cannot be opened (" +
                   HostErrorText(data.directoryError) +
                   "), so the account that owns it cannot be told; make it readable by root, or name the "
                   "account to work as with --user=ACCOUNT");
  }
  const AccountDecision decision = DecideAccount(root, directories);
  if (!directories.empty()) decidedGame = directories.front();
  decided = decision;
  if (decision.kind != AccountDecision::Kind::kRefuse) AdmitDirectoriesBy(PassesTheDecision);
  switch (decision.kind) {
    case AccountDecision::Kind::kAsItIs:
      return AccountChange{};
    case AccountDecision::Kind::kRefuse:
      return Refused(decision.why +
                     "; run it as the game's own account, or name the account to work as"
                     " with --user=ACCOUNT");
    case AccountDecision::Kind::kBecome:
      break;
  }
  const std::optional<Account> account = OwnerAccount(decision.owner, directories.front().group, why);
  if (!account) return Refused(why + "; name the account to work as with --user=ACCOUNT:GROUP");
  if (!Become(*account, why)) return Refused(why);
  if (const auto unseen = SeenAsTheAccount(Described(*account))) return Refused(*unseen);
  return AccountChange{AccountChange::Kind::kBecame, "the game's directories belong to uid " +
                                                         std::to_string(account->uid) + ": working as " +
                                                         Described(*account) + ", without root's rights"};
}

}  // namespace host
