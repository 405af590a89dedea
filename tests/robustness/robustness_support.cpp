/*
 * Starts the built programs as child processes and inspects the directory they leave behind, so a
 * test can compare it with an expected result. RunIn and RunWith only fill in RunOptions for
 * RunProgram. ReadGameFiles and DifferencesFrom both walk Programs() and the files of each
 * program, so they cover the same set of files. No state is kept between calls.
 */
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
  // RunWith sets no limit and so runs under the default of RunOptions.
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
  // Empty `keys` ask for closed input here, while RunIn leaves closeInput at its default, so the
  // two differ for a run without keys.
  options.closeInput = keys.empty();
  options.environment = environment;
  return testing_support::RunProgram(options);
}

bool Exists(const std::string& path) {
  struct stat info {};
  // A dangling link counts as existing; a failing lstat for whatever reason, not just a missing
  // name, gives false.
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

GameFiles ReadGameFiles(const std::string& directory) {
  GameFiles files;
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    for (const testing_support::ConvertedFile& file : program.files) {
      files.Of(file.name) = ReadFile(directory + "/" + file.Path());
    }
  }
  return files;
}

std::string DifferencesFrom(const std::string& directory, const GameFiles& expected) {
  const GameFiles now = ReadGameFiles(directory);
  std::string differences;
  for (const ProgramUnderTest& program : testing_support::Programs()) {
    for (const testing_support::ConvertedFile& file : program.files) {
      const Bytes& actual = now.Of(file.name);
      const Bytes& wanted = expected.Of(file.name);
      // Where only the content differs, the message shows the same size twice; all differences are
      // gathered rather than stopping at the first.
      if (!reference::SameConversion(file.name, actual, wanted)) {
        differences += file.name + ".DAT holds " + std::to_string(actual.size()) + " bytes, not the " +
                       std::to_string(wanted.size()) + " expected; ";
      }
      if (Exists(directory + "/" + file.Temporary())) differences += file.name + ".TMP is left; ";
      // Where the name could not be replaced in one step, the old file
      // stepped aside under its kept name until the converted one took it.
      if (Exists(directory + "/" + file.Kept())) differences += file.name + ".DA~ is left; ";
    }
  }
  return differences;
}

std::string AfterTheAnswer(const std::string& output) {
  const std::string answer = "(Y/[N]) Yes\n";
  const std::size_t at = output.find(answer);
  // The whole output comes back behind a note, so a failed comparison still shows what the program
  // printed.
  if (at == std::string::npos) return "(no answer Yes in the output)\n" + output;
  std::size_t start = at + answer.size();
  while (start < output.size() && output[start] == '\n') ++start;
  return output.substr(start);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The `<=` lets an empty last entry count as the current directory: for "/bin:" the second round
  // has start and end at 5 and tries "./" plus the name, then start becomes 6 and the loop ends.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate =
        (end > start ? directories.substr(start, end - start) : std::string(".")) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Each special character gets its own backslash: KING.DAT becomes KING\.DAT.
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace robustness
