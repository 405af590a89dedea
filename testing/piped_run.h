// A converter's run in a game directory as the program tests make it: the
// keys typed from a pipe, then the end of input.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace testing_support {

struct PipedRun {
  std::string keys;
  std::vector<std::pair<std::string, std::string>> environment;
  bool closeInput = false;  // standard input is /dev/null instead
  std::vector<std::string> arguments;
};

// `program` run in `game` as `run` says, ended if it still runs after 20 s.
RunOptions OptionsFor(const std::string& program, const TempDir& game, const PipedRun& run);

}  // namespace testing_support
