#include "command_line.h"

namespace {

CommandLine Refused(std::string why) {
  CommandLine line;
  line.action = CommandLine::Action::kRefuse;
  line.refusal = std::move(why);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  const auto takeDirectory = [&](const std::string& directory) {
    line.directory = directory;
    return !directory.empty();
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (argument == "--check") {
      line.check = true;
    } else if (argument == "--yes") {
      line.yes = true;
    } else if (argument.rfind("--directory=", 0) == 0) {
      if (!takeDirectory(argument.substr(12))) return Refused("option '--directory' needs a directory");
    } else if (argument == "--directory") {
      if (i + 1 >= arguments.size() || !takeDirectory(arguments[++i])) {
        return Refused("option '--directory' needs a directory");
      }
    } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      // Short options, which may stand together ("-cy"); -C takes the rest
      // of the word or the next argument.
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char option = argument[k];
        if (option == 'c') {
          line.check = true;
        } else if (option == 'y') {
          line.yes = true;
        } else if (option == 'C') {
          const std::string rest = argument.substr(k + 1);
          const std::string directory = !rest.empty()              ? rest
                                        : i + 1 < arguments.size() ? arguments[++i]
                                                                   : std::string();
          if (!takeDirectory(directory)) return Refused("option '-C' needs a directory");
          break;
        } else {
          return Refused(std::string("unknown option '-") + option + "'");
        }
      }
    } else if (argument.rfind("--", 0) == 0) {
      return Refused("unknown option '" + argument + "'");
    } else {
      return Refused("unexpected argument '" + argument + "'");
    }
  }
  return line;
}
