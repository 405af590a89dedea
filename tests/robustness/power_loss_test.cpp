// Power loss below a real file system. A game on ext4, xfs or btrfs in an
// image served by quelmyr-write-log, through a loop device, so that every
// write and cache flush that reaches the disk is logged; the program
// converts it, with the file system committing right after each step that
// changes a name (synced_run.h). Then, for each flush in the log, the disk a
// power cut could leave is rebuilt (crash_states.h): every write before the
// flush before it, with all, none or some of the writes in flight since
// then. Each such disk is mounted (the journal is recovered), its game
// compared with the game before the run and after it, the file system's own
// checker run over it, and the program run again on it.
//
// A violation is a state where a file of the game is missing under its
// name, or holds neither its whole old bytes nor its whole converted bytes,
// or the file system is damaged; and, counted apart, a state where the
// second run leaves other files than an uninterrupted run. The figures are
// printed for each program and file system. QUELMYR_POWER_LOSS_STATES sets
// how many states a case checks (its flush points are all checked, even
// beyond that number).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "crash_states.h"
#include "file_system_kinds.h"
#include "game_tree.h"
#include "loop_mount.h"
#include "named_case.h"
#include "programs.h"
#include "recorded_disk.h"
#include "robustness_support.h"
#include "synced_run.h"
#include "temp_dir.h"

namespace {

using namespace power_loss;
using testing_support::PrintTo;
using Clock = std::chrono::steady_clock;

struct PowerLossCase {
  std::string name;
  const char* program;     // a program of the list
  const char* fileSystem;  // ext4, xfs or btrfs
};

// States per case, and the seed of the sampled writes in flight.
constexpr std::size_t kStateBudget = 300;
constexpr std::uint64_t kSeed = 19;

std::size_t StateBudget() {
  const char* set = std::getenv("QUELMYR_POWER_LOSS_STATES");
  return set != nullptr && std::atoi(set) > 0 ? static_cast<std::size_t>(std::atoi(set)) : kStateBudget;
}

// The states are checked side by side, leaving most cores to the rest of
// the suite.
unsigned Workers() { return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u); }

using testing_support::ProgramNamed;

std::string ProgramPath(const std::string& program) { return ProgramNamed(program).path(); }

// Files of several blocks each, so that their writes are many.
void WriteGame(const std::string& program, const std::string& game) {
  ProgramNamed(program).writeGame(game, {60, {{"NPCS", 20}, {"KING", 100}}}, 31);
}

// Empty when the uninterrupted run left the converted files as the layouts
// say; else what differs.
std::string AgainstTheLayouts(const std::string& program, const GameTree& before, const GameTree& after) {
  const auto bytesOf = [](const GameTree& tree, const std::string& name) {
    const auto found = tree.find("DATA/" + name + ".DAT");
    return found == tree.end() ? reference::Bytes{} : found->second.bytes;
  };
  reference::GameFiles old;
  for (const char* name : {"MAIL", "USERS", "NPCS", "KING"}) old.Of(name) = bytesOf(before, name);
  const reference::GameFiles converted = ProgramNamed(program).ConvertedFrom(old);
  std::string differences;
  for (const char* name : {"MAIL", "USERS", "NPCS", "KING"}) {
    const reference::Bytes now = bytesOf(after, name);
    if (!reference::SameConversion(name, now, converted.Of(name)))
      differences += std::string(name) + ".DAT is not as the layouts convert it; ";
  }
  return differences;
}

// What a second run should leave from the state `now`: the files of an
// uninterrupted run, except a file that the second run converts from its
// old bytes, which takes that run's own record buffers. A run starts them
// at zero, and convert17 carries the player buffer from the users file to
// the non-player character file: after a cut that left the users file
// converted, the bytes behind the non-player characters' shorter texts come
// from a fresh buffer.
GameTree SecondRunExpectation(const std::string& program, const GameTree& before, const GameTree& after,
                              const GameTree& now) {
  GameTree expected = after;
  reference::Buffers run;
  for (const testing_support::ConvertedFile& file : ProgramNamed(program).files) {
    const std::string path = file.Path();
    const auto old = before.find(path);
    const auto found = now.find(path);
    if (old == before.end() || found == now.end() || found->second.bytes != old->second.bytes) continue;
    expected[path].bytes = reference::FileThrough(file.name, old->second.bytes, run);
  }
  return expected;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// The game before and after an uninterrupted run, and the disk at the mark:
// what every state is checked against.
struct Recording {
  const FileSystemKind* kind = nullptr;
  std::string program;
  std::string scratch;  // on a tmpfs
  std::string base;     // the image of the disk at the mark
  DiskLog log;
  GameTree before;
  GameTree after;
};

// What one state showed.
struct Verdict {
  NameFindings names;
  std::string damage;                  // not empty: the file system is damaged
  std::vector<std::string> secondRun;  // how the second run's files differ
  std::string error;                   // not empty: the state could not be checked
};

Verdict Check(const Recording& recording, const CrashState& state, unsigned worker) {
  Verdict verdict;
  const std::string image = recording.scratch + "/state-" + std::to_string(worker) + ".img";
  const std::string mountPoint = recording.scratch + "/state-" + std::to_string(worker);
  const std::string game = mountPoint + "/game";
  const FileSystemKind& kind = *recording.kind;
  if (!WriteImage(recording.base, recording.log, &state, image, verdict.error)) return verdict;
  GameTree expected;
  {
    const LoopDevice loop(image);
    if (!loop.attached()) {
      verdict.error = loop.why();
      return verdict;
    }
    Mounted mounted(loop.path(), mountPoint, kind.name, kind.mountOptions);
    if (!mounted.mounted()) {
      verdict.damage = mounted.why();
      return verdict;
    }
    GameTree now;
    std::string why;
    if (!ReadTree(game, now, why)) {
      verdict.damage = why;
      return verdict;
    }
    verdict.names = CheckNames(recording.before, recording.after, now);
    expected = SecondRunExpectation(recording.program, recording.before, recording.after, now);
    if (!mounted.Unmount()) {
      verdict.error = mounted.why();
      return verdict;
    }
  }
  // The recovered disk, unmounted clean: the checker must find it sound.
  const testing_support::RunResult check = RunOnImage(kind.check, image);
  if (check.exitCode != 0) {
    verdict.damage = kind.check.front() + " ends with status " + std::to_string(check.exitCode) + ": " +
                     (check.output + check.errors).substr(0, 600);
  }
  {
    const LoopDevice loop(image);
    Mounted mounted(loop.path(), mountPoint, kind.name, kind.mountOptions);
    if (!loop.attached() || !mounted.mounted()) {
      verdict.error = "cannot mount again: " + loop.why() + mounted.why();
      return verdict;
    }
    testing_support::RunOptions options;
    options.program = ProgramPath(recording.program);
    options.arguments = {"--yes"};
    options.directory = game;
    options.closeInput = true;
    options.timeoutSeconds = 60;
    const testing_support::RunResult second = testing_support::RunProgram(options);
    GameTree now;
    std::string why;
    if (!ReadTree(game, now, why)) {
      verdict.secondRun = {why};
    } else {
      verdict.secondRun = Differences(expected, now);
    }
    if (!verdict.secondRun.empty()) {
      verdict.secondRun.push_back("the second run ends with status " + std::to_string(second.exitCode));
    }
    if (!mounted.Unmount()) verdict.error = mounted.why();
  }
  unlink(image.c_str());
  return verdict;
}

// How many states showed a kind of finding, and the first few of them.
struct Count {
  std::size_t states = 0;
  std::string examples;
  void Add(const std::string& where, const std::string& what) {
    if (++states <= 3) examples += "\n  " + where + ": " + what;
  }
};

class PowerLoss : public testing::TestWithParam<PowerLossCase> {};

TEST_P(PowerLoss, NoStateLosesAFileOrDamagesTheFileSystemAndASecondRunFinishesTheJob) {
  const PowerLossCase& c = GetParam();
  const auto start = Clock::now();
  if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
  const std::string recorder = QUELMYR_WRITE_LOG_PATH;
  if (recorder.empty()) {
    GTEST_SKIP() << "quelmyr-write-log was not built: libfuse3 is missing (Debian: libfuse3-dev)";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no FUSE here (/dev/fuse)";
  if (access("/dev/loop-control", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "no loop devices here (/dev/loop-control)";
  }
  Recording recording;
  recording.kind = &FileSystemKindNamed(c.fileSystem);
  recording.program = c.program;
  const FileSystemKind& kind = *recording.kind;
  if (const std::string why = Unavailable(kind); !why.empty()) GTEST_SKIP() << why;

  testing_support::TempDir scratch;
  robustness::ScopedTmpfs memory(scratch.At("memory"), "size=2g");
  if (!memory.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for the images: " << memory.why();
  recording.scratch = scratch.At("memory");
  const std::string initial = recording.scratch + "/initial.img";
  const std::string recorded = recording.scratch + "/recorded.img";
  const std::string logPath = recording.scratch + "/write.log";
  recording.base = recording.scratch + "/base.img";
  {
    const int fd = open(initial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kind.imageBytes)), 0);
    close(fd);
  }
  const testing_support::RunResult made = RunOnImage(kind.make, initial);
  ASSERT_EQ(made.exitCode, 0) << kind.make.front() << ":\n" << made.output << made.errors;
  std::string why;
  ASSERT_TRUE(CopySparse(initial, recorded, why)) << why;

  // The recorded run.
  int syncs = 0;
  {
    RecordedDisk disk(recorder, recorded, logPath, recording.scratch + "/recorder",
                      recording.scratch + "/recorder.out");
    if (!disk.serving()) GTEST_SKIP() << "FUSE cannot serve the image here: " << disk.why();
    {
      const LoopDevice loop(disk.DiskPath());
      if (!loop.attached()) GTEST_SKIP() << "no loop device here: " << loop.why();
      Mounted mounted(loop.path(), recording.scratch + "/run", kind.name, kind.mountOptions);
      ASSERT_TRUE(mounted.mounted()) << mounted.why();
      const std::string game = recording.scratch + "/run/game";
      WriteGame(c.program, game);
      ASSERT_TRUE(ReadTree(game, recording.before, why)) << why;
      // The game is on the disk before the run starts.
      const int fd = open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(syncfs(fd), 0);
      close(fd);
      ASSERT_TRUE(disk.Mark("run")) << disk.why();

      testing_support::RunOptions options;
      options.program = ProgramPath(c.program);
      options.arguments = {"--yes"};
      options.directory = game;
      options.timeoutSeconds = 120;
      // The leak checker of a sanitizer build cannot run under a tracer.
      const char* asan = std::getenv("ASAN_OPTIONS");
      options.environment = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
      const SyncedRun run = RunSyncingAtNameChanges(options, game);
      if (!run.why.empty()) GTEST_SKIP() << "cannot trace the program: " << run.why;
      ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
      syncs = run.syncs;
      ASSERT_TRUE(ReadTree(game, recording.after, why)) << why;
      const std::string wrong = AgainstTheLayouts(c.program, recording.before, recording.after);
      ASSERT_EQ(wrong, "") << "the uninterrupted run is wrong";
      ASSERT_TRUE(mounted.Unmount()) << mounted.why();
    }
    ASSERT_TRUE(disk.Stop()) << disk.why();
  }
  ASSERT_TRUE(ReadDiskLog(logPath, "run", recording.log, why)) << why;
  // The program syncs: without flushes in the log, the loop device did not
  // pass the file system's cache flushes down as fsyncs of the image.
  ASSERT_GT(recording.log.epochs.size(), 1u) << "no flush reached the recorder during the run";
  ASSERT_TRUE(WriteImage(initial, recording.log, nullptr, recording.base, why)) << why;
  unlink(recorded.c_str());
  const std::vector<CrashState> states = CrashStates(recording.log, StateBudget(), kSeed);

  std::vector<Verdict> verdicts(states.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < Workers(); ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = next++; i < states.size(); i = next++) {
        verdicts[i] = Check(recording, states[i], w);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  Count missing, torn, damaged, secondRun, errors;
  std::size_t writes = 0;
  for (const auto& epoch : recording.log.epochs) writes += epoch.size();
  for (std::size_t i = 0; i < states.size(); ++i) {
    const Verdict& v = verdicts[i];
    const std::string where = states[i].Describe(recording.log);
    if (!v.error.empty()) errors.Add(where, v.error);
    if (!v.names.missing.empty()) missing.Add(where, Joined(v.names.missing));
    if (!v.names.torn.empty()) torn.Add(where, Joined(v.names.torn));
    if (!v.damage.empty()) damaged.Add(where, v.damage);
    if (!v.secondRun.empty()) secondRun.Add(where, Joined(v.secondRun));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::ostringstream figures;
  figures << c.program << " on " << kind.name << ": " << states.size() << " states checked ("
          << recording.log.epochs.size() - 1 << " flushes, " << writes << " writes, " << syncs
          << " commits at name changes); violations: " << missing.states
          << " with a file missing under its name, " << torn.states << " with a torn file, " << damaged.states
          << " with a damaged file system; " << secondRun.states
          << " where a second run's files differ from an uninterrupted run's; "
          << static_cast<int>(seconds * 10) / 10.0 << " s";
  std::cout << "[ power loss ] " << figures.str() << std::endl;
  RecordProperty("figures", figures.str());

  EXPECT_EQ(errors.states, 0u) << "states that could not be checked:" << errors.examples;
  EXPECT_EQ(missing.states, 0u) << "a file missing under its name:" << missing.examples;
  EXPECT_EQ(torn.states, 0u) << "a torn file:" << torn.examples;
  EXPECT_EQ(damaged.states, 0u) << "a damaged file system:" << damaged.examples;
  EXPECT_EQ(secondRun.states, 0u) << "a second run that does not finish the job:" << secondRun.examples;
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndFileSystems, PowerLoss, testing::ValuesIn([] {
                           std::vector<PowerLossCase> cases;
                           for (const char* kind : {"ext4", "xfs", "btrfs"}) {
                             for (const testing_support::ProgramUnderTest& program :
                                  testing_support::Programs()) {
                               cases.push_back({program.name + "_" + kind, program.name.c_str(), kind});
                             }
                           }
                           return cases;
                         }()),
                         testing_support::CaseName());

}  // namespace
