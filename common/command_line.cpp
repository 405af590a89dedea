/*
 * Reads the arguments from left to right into one CommandLine and looks at no file. The flags set
 * a field and go on, and the options with a value share one table that serves their long and short
 * spellings. Help, version and the first mistake end the reading at once, so whichever of them
 * comes first decides the action and later words go unread. When the words run out without one,
 * the action keeps its default, kRun.
 */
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
  // The options that take a value: a short letter ('\0' for none), a long
  // name, what the value is, and where it goes.
  struct ValueOption {
    char letter;
    const char* name;
    const char* what;
    std::string CommandLine::*value;
  };
  const ValueOption kValueOptions[] = {
      {'C', "directory", "a directory", &CommandLine::directory},
      {'u', "user", "an account", &CommandLine::account},
      {'\0', "backup", "a directory", &CommandLine::backup},
  };
  // Stores the value through the table's member pointer and tells whether it may stand. An empty
  // value is refused, because an empty field already means that the option was not given. An
  // option given twice keeps its last value.
  const auto take = [&](const ValueOption& option, const std::string& value) {
    line.*option.value = value;
    return !value.empty();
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
      continue;
    }
    if (argument == "--yes") {
      line.yes = true;
      continue;
    }
    if (argument == "--convert-anyway") {
      line.convertAnyway = true;
      continue;
    }
    bool known = false;
    for (const ValueOption& option : kValueOptions) {
      const std::string name = std::string("--") + option.name;
      const std::string needs = "option '" + name + "' needs " + option.what;
      // A match at position 0 means the word begins with the name and "=". "--user=bob" has a name
      // of 6 characters, so the value starts at 7; "--user=" leaves nothing and is refused.
      if (argument.rfind(name + "=", 0) == 0) {
        if (!take(option, argument.substr(name.size() + 1))) return Refused(needs);
        known = true;
      } else if (argument == name) {
        // The bound is tested before ++i, so a name standing last is refused without reading past
        // the end. The next word is taken as it is, even when it begins with "-".
        if (i + 1 >= arguments.size() || !take(option, arguments[++i])) return Refused(needs);
        known = true;
      }
    }
    if (known) continue;
    // A lone "-" and an empty word fail this test and end as unexpected arguments.
    if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      // Short options, which may stand together ("-cy"); one that takes a
      // value takes the rest of the word or the next argument.
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const char letter = argument[k];
        if (letter == 'c') {
          line.check = true;
          continue;
        }
        if (letter == 'y') {
          line.yes = true;
          continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& each : kValueOptions) {
          if (each.letter != '\0' && each.letter == letter) option = &each;
        }
        if (option == nullptr) return Refused(std::string("unknown option '-") + letter + "'");
        const std::string rest = argument.substr(k + 1);
        // With "-cCgames" the rest is "games"; with "-cC games" the rest is empty and the next
        // word is used up. With neither, the empty value makes take() refuse the option.
        const std::string value = !rest.empty()              ? rest
                                  : i + 1 < arguments.size() ? arguments[++i]
                                                             : std::string();
        if (!take(*option, value)) {
          return Refused(std::string("option '-") + letter + "' needs " + option->what);
        }
        // The rest of the word was the value or was empty, so no letter of it may be read as an
        // option.
        break;
      }
    } else if (argument.rfind("--", 0) == 0) {
      return Refused("unknown option '" + argument + "'");
    } else {
      return Refused("unexpected argument '" + argument + "'");
    }
  }
  return line;
}
