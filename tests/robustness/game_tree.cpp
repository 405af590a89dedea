/*
 * Takes a game directory into memory as a map from relative path to bytes, and compares such maps.
 * A caller reads the tree before a run, after an uninterrupted run and after a power cut, then
 * applies one of two tests. The lenient one accepts each original file in its old or its converted
 * state and ignores extra files; the strict one demands exactly the finished tree. Both share one
 * notion of equality.
 */
#include "game_tree.h"

#include <filesystem>
#include <system_error>

#include "robustness_support.h"

namespace power_loss {
namespace {

namespace fs = std::filesystem;

// Equal bytes; a mail file's date stamps aside, as a run on another day
// stamps other dates.
bool Same(const std::string& path, const TreeEntry& a, const TreeEntry& b) {
  // Two directories are equal whatever they contain, since their contents have entries of their
  // own; a directory never equals a file.
  if (a.directory || b.directory) return a.directory == b.directory;
  if (path.ends_with("MAIL.DAT")) return reference::SameMailIgnoringStamps(a.bytes, b.bytes);
  return a.bytes == b.bytes;
}

std::string Size(const TreeEntry& entry) {
  return entry.directory ? "a directory" : std::to_string(entry.bytes.size()) + " bytes";
}

}  // namespace

bool ReadTree(const std::string& directory, GameTree& tree, std::string& why) {
  tree.clear();
  std::error_code error;
  // A game directory that is gone holds no files: each is then missing.
  if (!fs::exists(directory, error) && !error) return true;
  fs::recursive_directory_iterator it(directory, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string path = fs::relative(it->path(), directory).generic_string();
    TreeEntry entry;
    entry.directory = it->is_directory(error);
    if (!entry.directory) {
      entry.bytes = robustness::ReadFile(it->path().string());
      // Empty bytes may mean an empty file or a failed read, so the size decides. When file_size
      // fails it returns the largest value, which is not 0 and so counts as unreadable too.
      if (entry.bytes.empty() && fs::file_size(it->path(), error) != 0) {
        why = "cannot read " + path;
        return false;
      }
    }
    tree[path] = std::move(entry);
  }
  // The error-code forms do not throw: a failed step ends the loop, and only this test tells that
  // from a completed walk.
  if (error) {
    why = "cannot read the directory " + directory + ": " + error.message();
    return false;
  }
  return true;
}

NameFindings CheckNames(const GameTree& before, const GameTree& after, const GameTree& now) {
  NameFindings findings;
  for (const auto& [path, old] : before) {
    const auto converted = after.find(path);
    const auto found = now.find(path);
    if (found == now.end()) {
      // A path that the uninterrupted run also lacks was erased by it, so its absence is accepted.
      if (converted != after.end()) findings.missing.push_back(path + " is missing");
      continue;
    }
    if (Same(path, found->second, old)) continue;
    // With 100 old bytes and 120 converted ones, a file cut at 60 matches neither and is torn; so
    // is one of 120 bytes with a wrong block, because contents are compared, not sizes.
    if (converted != after.end() && Same(path, found->second, converted->second)) continue;
    const std::string convertedSize =
        converted != after.end() ? " nor its converted " + Size(converted->second) : "";
    findings.torn.push_back(path + " holds " + Size(found->second) + ", neither its old " + Size(old) +
                            convertedSize + " whole");
  }
  return findings;
}

std::vector<std::string> Differences(const GameTree& after, const GameTree& now) {
  std::vector<std::string> differences;
  for (const auto& [path, wanted] : after) {
    const auto found = now.find(path);
    if (found == now.end()) {
      differences.push_back(path + " is missing");
    } else if (!Same(path, found->second, wanted)) {
      differences.push_back(path + " holds " + Size(found->second) + ", not the " + Size(wanted) +
                            " of an uninterrupted run");
    }
  }
  // The first loop starts from the wanted names and cannot see extras, such as a leftover
  // temporary file; this one finds them.
  for (const auto& [path, entry] : now) {
    if (!after.contains(path)) differences.push_back(path + " is left (" + Size(entry) + ")");
  }
  return differences;
}

}  // namespace power_loss
