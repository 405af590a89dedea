// The decision that every host makes alike.
#include "working_account.h"

#include <set>

namespace host {
namespace {

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;

std::string Uid(std::uint32_t owner) { return "uid " + std::to_string(owner); }

AccountDecision Refusal(std::string why) {
  return AccountDecision{AccountDecision::Kind::kRefuse, 0, std::move(why)};
}

}  // namespace

// Without root's rights, or with no directory to judge, the answer is the default kAsItIs; past
// that check `owners` holds at least one entry.
AccountDecision DecideAccount(bool root, const std::vector<DirectoryOwnership>& directories) {
  if (!root || directories.empty()) return AccountDecision{};
  std::set<std::uint32_t> owners;
  for (const DirectoryOwnership& directory : directories) owners.insert(directory.owner);
  // The set keeps each owner once: two directories of uid 1000 leave one entry and go on, while
  // uid 0 beside uid 1000 leaves two and is refused, with each directory's owner named.
  if (owners.size() > 1) {
    std::string why;
    for (const DirectoryOwnership& directory : directories) {
      why += (why.empty() ? "" : " and ") + directory.name + " belongs to " + Uid(directory.owner);
    }
    return Refusal(why + ": no one account can be named to work as");
  }
  const std::uint32_t owner = *owners.begin();
  if (owner != kRoot) return AccountDecision{AccountDecision::Kind::kBecome, owner, ""};
  for (const DirectoryOwnership& directory : directories) {
    // Only root's own directories get this far. Mode 0755 passes both tests, 0775 fails the
    // group's, and 0777 is reported here, as the wider of the two.
    if ((directory.mode & kOthersWrite) != 0) {
      return Refusal(directory.name + " belongs to root, and every account can write it");
    }
    if ((directory.mode & kGroupWrite) != 0) {
      return Refusal(directory.name + " belongs to root, and group gid " + std::to_string(directory.group) +
                     " can write it");
    }
  }
  return AccountDecision{};
}

}  // namespace host
