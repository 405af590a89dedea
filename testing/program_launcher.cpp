#include "program_launcher.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// A directory's path with a slash at the end.
std::string DirectoryPrefix(const fs::path& directory) {
  std::string text = fs::absolute(directory).lexically_normal().string();
  if (!text.ends_with('/')) text += "/";
  return text;
}

// The launcher's first word as a path: a bare name is looked up in PATH.
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("QUELMYR_TEST_LAUNCHER: " + name + " is not on PATH");
}

// A word for /bin/sh, in single quotes.
std::string Quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

struct Launch {
  std::string thisTree;
  std::string treeUnderTest;
  std::string scripts;  // the launching scripts, below the tree under test
  std::vector<std::string> launcher;

  // Read once from the environment.
  Launch() : thisTree(DirectoryPrefix(QUELMYR_BUILD_DIR)), treeUnderTest(thisTree) {
    const char* other = std::getenv("QUELMYR_TEST_PROGRAMS");
    if (other != nullptr && *other != '\0') treeUnderTest = DirectoryPrefix(other);
    scripts = treeUnderTest + "test-launchers/";
    const char* words = std::getenv("QUELMYR_TEST_LAUNCHER");
    std::istringstream split(words != nullptr ? words : "");
    for (std::string word; split >> word;) launcher.push_back(word);
    if (!launcher.empty()) launcher[0] = OnPath(launcher[0]);
  }

  // The script at `script` that starts `program` through the launcher, made
  // or made anew when it is not there as it should be. Test processes run
  // side by side: each writes a file of its own and renames it into place.
  std::string Script(const std::string& script, const std::string& program) const {
    std::string text = "#!/bin/sh\n# Made by the tests (testing/program_launcher.cpp).\nexec";
    for (const std::string& word : launcher) text += " " + Quoted(word);
    text += " " + Quoted(program) + " \"$@\"\n";
    std::ifstream existing(script, std::ios::binary);
    std::ostringstream found;
    found << existing.rdbuf();
    if (existing && found.str() == text) return script;
    fs::create_directories(fs::path(script).parent_path());
    const std::string mine = script + ".new." + std::to_string(getpid());
    {
      std::ofstream out(mine, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) throw std::runtime_error("cannot write " + mine);
    }
    fs::permissions(mine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::rename(mine, script);
    return script;
  }
};

const Launch& TheLaunch() {
  static const Launch launch;
  return launch;
}

}  // namespace

std::string LaunchedProgram(const std::string& builtHere) {
  const Launch& launch = TheLaunch();
  const std::string path = fs::path(builtHere).lexically_normal().string();
  if (path.starts_with(launch.scripts)) return builtHere;
  std::string place;
  if (path.starts_with(launch.treeUnderTest)) {
    place = path.substr(launch.treeUnderTest.size());
  } else if (path.starts_with(launch.thisTree)) {
    place = path.substr(launch.thisTree.size());
  } else {
    return builtHere;
  }
  const std::string program = launch.treeUnderTest + place;
  return launch.launcher.empty() ? program : launch.Script(launch.scripts + place, program);
}

std::vector<std::string> LaunchCommand(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> command{LaunchedProgram(program)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace testing_support
