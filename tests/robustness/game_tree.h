// The files of a game directory read whole, to compare what a power cut
// left with the game before the run and after an uninterrupted run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "reference_layouts.h"

namespace power_loss {

struct TreeEntry {
  bool directory = false;
  reference::Bytes bytes;
};

// By path below the game directory ("DATA/USERS.DAT").
using GameTree = std::map<std::string, TreeEntry>;

// False with `why` when the directory cannot be read whole (a damaged file
// system may fail to read).
bool ReadTree(const std::string& directory, GameTree& tree, std::string& why);

struct NameFindings {
  std::vector<std::string> missing;  // a file of the game not under its name
  std::vector<std::string> torn;     // under its name, but neither its old nor its new bytes
};

// What a power cut left (`now`) of the game `before`, which an
// uninterrupted run turned into `after`: every file of `before` must be
// under its name, with its bytes of before or of after; one that the run
// erased may be gone. Files beside them (a temporary file) are no finding.
NameFindings CheckNames(const GameTree& before, const GameTree& after, const GameTree& now);

// Empty when `now` holds the files of `after` and nothing else; else one
// line per difference.
std::vector<std::string> Differences(const GameTree& after, const GameTree& now);

}  // namespace power_loss
