// SIGKILL at random moments of a conversion of large files, and at each
// phase of it (reading, writing, closing, between erase and rename, right
// after the rename): from the bytes on disk, every file is complete in its
// old layout under its old name, or complete in its new layout under its old
// name or its temporary name; and a second run, from the state left behind
// or from the backup, finishes the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "programs.h"
#include "robustness_support.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using namespace robustness;
using Clock = std::chrono::steady_clock;

struct GameFile {
  std::string name;  // MAIL, USERS, NPCS, KING
  Bytes old;
  Bytes converted;
  std::string Dat() const { return "DATA/" + name + ".DAT"; }
  std::string Tmp() const { return "DATA/" + name + ".TMP"; }
};

bool SameConverted(const GameFile& file, const Bytes& bytes) {
  return reference::SameConversion(file.name, bytes, file.converted);
}

// The large files of the game, by file: records and the generator's seed.
struct LargeFile {
  const char* file;
  int records;
  std::uint64_t seed;
};
const LargeFile kLargeFiles[] = {
    {"MAIL", 2000, 71},
    {"USERS", 2000, 72},
    {"NPCS", 1000, 73},
    {"KING", 3000, 74},
};
const LargeFile& LargeFileOf(const std::string& file) {
  return *std::ranges::find_if(kLargeFiles, [&](const LargeFile& f) { return f.file == file; });
}

// A program started with "y" and Enter waiting on its input, its output
// thrown away.
pid_t Start(const std::string& program, const std::string& directory, const Environment& extra) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry != nullptr; ++entry) texts.emplace_back(*entry);
  texts.emplace_back("LC_ALL=C");
  for (const auto& [name, value] : extra) texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(texts.size() + 1);
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  int keys[2];
  if (pipe(keys) != 0) return -1;
  const ssize_t put = write(keys[1], "y\n", 2);
  (void)put;
  close(keys[1]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(keys[0], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(keys[0]);
  return child;
}

// Waits until the program stopped itself; false when it ended or hung.
bool WaitForStop(pid_t child, int timeoutMs = 60000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (got == child) return WIFSTOPPED(status);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

// What a kill left of one file.
enum class State { kOld, kOldWithTemporary, kNewUnderTemporaryName, kNewInPlace, kBroken };

const char* StateName(State state) {
  switch (state) {
    case State::kOld:
      return "old";
    case State::kOldWithTemporary:
      return "old, with a temporary file beside it";
    case State::kNewUnderTemporaryName:
      return "converted, under the temporary name";
    case State::kNewInPlace:
      return "converted, in place";
    case State::kBroken:
      return "BROKEN";
  }
  return "?";
}

State StateOf(const std::string& game, const GameFile& file, std::string& why) {
  const std::string dat = game + "/" + file.Dat();
  const std::string tmp = game + "/" + file.Tmp();
  if (Exists(dat)) {
    const Bytes now = ReadFile(dat);
    if (now == file.old) return Exists(tmp) ? State::kOldWithTemporary : State::kOld;
    if (SameConverted(file, now)) {
      if (!Exists(tmp)) return State::kNewInPlace;
      why = file.Dat() + " converted, but " + file.Tmp() + " is still there";
      return State::kBroken;
    }
    why = file.Dat() + " is neither the old file nor the converted one (" + std::to_string(now.size()) +
          " bytes)";
    return State::kBroken;
  }
  if (Exists(tmp) && SameConverted(file, ReadFile(tmp))) return State::kNewUnderTemporaryName;
  why = file.Dat() + " is gone and " + file.Tmp() + " is not the complete converted file (" +
        std::to_string(ReadFile(tmp).size()) + " bytes)";
  return State::kBroken;
}

class KillTest : public testing::TestWithParam<const ProgramUnderTest*> {
 protected:
  // Lays the old files (and the old release's stale files) in `game`.
  void Lay(const std::string& game) {
    program_->writeGame(game, {0}, 1);
    for (const GameFile& file : files_) WriteFile(game + "/" + file.Dat(), file.old);
  }

  void MakeFiles(const ProgramUnderTest& program) {
    program_ = &program;
    files_.clear();
    for (const std::string& name : program.FileNames()) {
      const LargeFile& large = LargeFileOf(name);
      files_.push_back({name, testing_support::OldRecords(name, large.records, large.seed), {}});
    }
    // The converted files, as an uninterrupted run leaves them.
    const std::string game = scratch_.At("reference");
    Lay(game);
    const auto start = Clock::now();
    const auto run = RunIn(Program(), game, "y");
    runTime_ = Clock::now() - start;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (GameFile& file : files_) file.converted = ReadFile(game + "/" + file.Dat());
    // Against the layouts, so that a wrong conversion cannot pass as the reference.
    GameFiles old;
    for (const GameFile& file : files_) old.Of(file.name) = file.old;
    const GameFiles converted = Converted(old);
    for (const GameFile& file : files_) {
      const Bytes& expected = converted.Of(file.name);
      ASSERT_TRUE(SameConverted(file, expected)) << file.name << ": the uninterrupted run is wrong";
    }
  }

  std::string Program() const { return program_->path(); }
  std::string FaultyProgram() const { return program_->faultyPath(); }

  // Checks what the kill left, then finishes the job with a second run:
  // from the state left behind when no file was touched yet, else after
  // putting the backup back. Returns the states seen.
  std::vector<State> CheckAndRecover(const std::string& game, const std::string& what) {
    std::vector<State> states;
    bool untouched = true;
    for (const GameFile& file : files_) {
      std::string why;
      const State state = StateOf(game, file, why);
      EXPECT_NE(state, State::kBroken) << what << ": " << why;
      states.push_back(state);
      untouched = untouched && (state == State::kOld || state == State::kOldWithTemporary);
    }
    if (!untouched) {
      // The operator puts the backup back; leftover temporary files stay.
      for (const GameFile& file : files_) WriteFile(game + "/" + file.Dat(), file.old);
    }
    const auto rerun = RunIn(Program(), game, "y");
    EXPECT_EQ(rerun.exitCode, 0) << what << ": second run\n" << rerun.output;
    EXPECT_EQ(rerun.output.find("File-Alert"), std::string::npos) << what << "\n" << rerun.output;
    for (const GameFile& file : files_) {
      EXPECT_TRUE(SameConverted(file, ReadFile(game + "/" + file.Dat())))
          << what << ": " << file.Dat() << " not converted by the second run";
      EXPECT_FALSE(Exists(game + "/" + file.Tmp())) << what;
    }
    return states;
  }

  void Tally(const std::vector<State>& states) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      ++seen_[files_[i].name + ": " + StateName(states[i])];
    }
  }

  void Report(int kills) {
    std::printf("%d kills; states seen:\n", kills);
    for (const auto& [state, count] : seen_) std::printf("  %5d  %s\n", count, state.c_str());
  }

  // Random kills, then kills at each phase through the stopping fault plan.
  void KillEverywhere(const std::vector<std::pair<std::string, std::string>>& phases) {
    std::mt19937 random(20250611);
    const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(runTime_).count();
    // At least this many random kills, more while the time allows.
    constexpr int kLeast = 12, kMost = 40;
    const auto budget = std::chrono::seconds(4);
    const auto start = Clock::now();
    int kills = 0;
    for (int i = 0; i < kMost && (i < kLeast || Clock::now() - start < budget); ++i) {
      const std::string game = scratch_.At("killed" + std::to_string(i));
      Lay(game);
      const auto delay = std::uniform_int_distribution<long>(0, runMicros * 11 / 10)(random);
      const pid_t child = Start(Program(), game, {});
      ASSERT_GT(child, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      KillAndReap(child);
      ++kills;
      Tally(CheckAndRecover(game, "kill after " + std::to_string(delay) + " us"));
      std::filesystem::remove_all(game);
    }
    for (std::size_t i = 0; i < phases.size(); ++i) {
      const auto& [plan, expectedState] = phases[i];
      const std::string game = scratch_.At("phase" + std::to_string(i));
      Lay(game);
      const pid_t child = Start(FaultyProgram(), game, {{"QUELMYR_FAULTS", plan}});
      ASSERT_GT(child, 0);
      const bool stopped = WaitForStop(child);
      KillAndReap(child);
      ++kills;
      EXPECT_TRUE(stopped) << plan << ": the program never reached the call";
      const std::vector<State> states = CheckAndRecover(game, "kill at " + plan);
      // The file concerned is in the state that phase leaves.
      const std::string name = plan.substr(plan.find(':') + 1, plan.find('.') - plan.find(':') - 1);
      for (std::size_t f = 0; f < files_.size(); ++f) {
        if (files_[f].name == name) {
          EXPECT_EQ(StateName(states[f]), expectedState) << plan;
        }
      }
      Tally(states);
      std::filesystem::remove_all(game);
    }
    Report(kills);
  }

  testing_support::TempDir scratch_;
  const ProgramUnderTest* program_ = nullptr;
  std::vector<GameFile> files_;
  Clock::duration runTime_{};
  std::map<std::string, int> seen_;
};

// The phases of one file: the call at which the program stops to be killed,
// and the state it must leave. The calls are counted in the step of the
// file sequence that makes them: the look before the first change reads
// and closes the old file too, as often as it needs.
std::vector<std::pair<std::string, std::string>> Phases(const LargeFile& file) {
  const std::string dat = std::string(file.file) + ".DAT", tmp = std::string(file.file) + ".TMP";
  return {
      {"read:" + dat + ":1@copy:stop", "old, with a temporary file beside it"},
      {"write:" + tmp + ":2@copy:stop", "old, with a temporary file beside it"},
      {"fsync:" + tmp + ":1:stop", "old, with a temporary file beside it"},
      {"close:" + dat + ":1@close-files:stop", "old, with a temporary file beside it"},
      // The erase step looks the old file up (its second look there) and
      // leaves it to the rename, which replaces it in one step.
      {"lookup:" + dat + ":2@erase:stop", "old, with a temporary file beside it"},
      {"rename:" + tmp + ":1:stop", "converted, in place"},
  };
}

TEST_P(KillTest, LosesNothingWhereverItIsKilled) {
  MakeFiles(*GetParam());
  std::vector<std::pair<std::string, std::string>> phases;
  for (const std::string& name : GetParam()->FileNames()) {
    for (const auto& phase : Phases(LargeFileOf(name))) phases.push_back(phase);
  }
  KillEverywhere(phases);
}

INSTANTIATE_TEST_SUITE_P(Programs, KillTest, testing::ValuesIn(testing_support::EachProgram()),
                         [](const auto& info) { return testing_support::CaseNameOf(info.param); });

}  // namespace
