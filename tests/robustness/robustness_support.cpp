#include "robustness_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace robustness {


testing_support::RunResult RunIn(const std::string& program, const std::string& directory,
                               const std::string& keys, const Environment& environment) {
  testing_support::RunOptions options;
  options.program = program;
  options.directory = directory;
  options.input = keys;
  options.environment = environment;
  options.timeoutSeconds = 60;
  return testing_support::RunProgram(options);
}

testing_support::RunResult RunWith(const std::string& program, const std::string& directory,
                                   std::vector<std::string> arguments, const std::string& keys,
                                   const Environment& environment) {
  testing_support::RunOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.directory = directory;
  options.input = keys;
  options.closeInput = keys.empty();
  options.environment = environment;
  return testing_support::RunProgram(options);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

GameFiles ReadGameFiles(const std::string& directory) {
  return GameFiles{ReadFile(directory + "/DATA/MAIL.DAT"), ReadFile(directory + "/DATA/USERS.DAT"),
                   ReadFile(directory + "/DATA/NPCS.DAT"), ReadFile(directory + "/DATA/KING.DAT")};
}

std::string DifferencesFrom(const std::string& directory, const GameFiles& expected) {
  const GameFiles now = ReadGameFiles(directory);
  std::string differences;
  const auto compare = [&](const char* name, const Bytes& actual, const Bytes& wanted, bool mail) {
    const bool same = mail ? reference::SameMailIgnoringStamps(actual, wanted) : actual == wanted;
    if (!same) {
      differences += std::string(name) + ".DAT holds " + std::to_string(actual.size()) +
                     " bytes, not the " + std::to_string(wanted.size()) + " expected; ";
    }
    if (Exists(directory + "/DATA/" + name + ".TMP")) differences += std::string(name) + ".TMP is left; ";
  };
  compare("MAIL", now.mail, expected.mail, true);
  compare("USERS", now.users, expected.users, false);
  compare("NPCS", now.npcs, expected.npcs, false);
  compare("KING", now.king, expected.king, false);
  return differences;
}

std::string AfterTheAnswer(const std::string& output) {
  const std::string answer = "(Y/[N]) Yes\n";
  const std::size_t at = output.find(answer);
  if (at == std::string::npos) return "(no answer Yes in the output)\n" + output;
  std::size_t start = at + answer.size();
  while (start < output.size() && output[start] == '\n') ++start;
  return output.substr(start);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string candidate =
        (end > start ? directories.substr(start, end - start) : std::string(".")) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace robustness
