/*
 * Turns a PipedRun into the options of one run: the game's path becomes the run's directory and 20
 * seconds its limit.
 */
#include "piped_run.h"

namespace testing_support {

RunOptions OptionsFor(const std::string& program, const TempDir& game, const PipedRun& run) {
  RunOptions options;
  options.program = program;
  options.directory = game.path();
  options.input = run.keys;
  options.closeInput = run.closeInput;
  options.environment = run.environment;
  options.arguments = run.arguments;
  options.timeoutSeconds = 20;
  return options;
}

}  // namespace testing_support
