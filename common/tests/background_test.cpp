// The lanes of work in the background (host/background.h) where the host
// cannot start their threads, and across a fork. Each case runs in a child
// process of its own, so that its lanes start from nothing; a thread that
// cannot start is made by the host itself: the child takes an account of
// its own and a limit of processes that it has already reached. A child
// that hangs (a deadlock) is ended by an alarm, and fails its case.
#include "host/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <grp.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "named_case.h"

namespace {

using host::Lane;
using host::StartInBackground;
using host::WaitForBackground;
using testing_support::PrintTo;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// An account of the tests' own, which no other process uses: its limit of
// processes counts the child's threads alone.
constexpr uid_t kAccount = 4817;
constexpr unsigned kSecondsToHang = 10;

// What a child found wrong, said on its standard error; its status is the
// number of findings.
struct Findings {
  int count = 0;
  void Check(bool holds, const std::string& what) {
    if (holds) return;
    ++count;
    std::fprintf(stderr, "%s\n", what.c_str());
  }
};

// Runs `body` in a child process and returns what it found, with its
// standard error; a child that does not end within kSecondsToHang failed.
template <typename Body>
std::string InChild(Body body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(kSecondsToHang);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    Findings findings;
    try {
      body(findings);
    } catch (const std::exception& error) {
      findings.Check(false, std::string("ended by an exception: ") + error.what());
    }
    std::fflush(stderr);
    _exit(findings.count);
  }
  close(pipeEnds[1]);
  std::string said;
  char chunk[512];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return said + (WTERMSIG(status) == SIGALRM ? "hung: a deadlock"
                                               : "ended by signal " + std::to_string(WTERMSIG(status)));
  }
  if (WEXITSTATUS(status) != 0 && said.empty()) return "status " + std::to_string(WEXITSTATUS(status));
  return said;
}

// The child takes the tests' account and a limit of processes that its
// threads have reached, so that no thread starts from then on. False, with
// why, where it cannot.
bool StopNewThreads(Findings& findings) {
  const gid_t group = kAccount;
  const bool taken = setgroups(1, &group) == 0 && setgid(kAccount) == 0 && setuid(kAccount) == 0;
  const rlimit one = {1, 1};
  const bool limited = taken && setrlimit(RLIMIT_NPROC, &one) == 0;
  findings.Check(limited, "cannot take the account and its limit");
  return limited;
}

// Whether a thread can still be started.
bool ThreadStarts() {
  pthread_t thread;
  if (pthread_create(
          &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
    return false;
  pthread_join(thread, nullptr);
  return true;
}

struct ModeCase {
  std::string name;
  bool writesInline;
  bool hintsInline;
};

class LanesInEveryMode : public testing::TestWithParam<ModeCase> {};

// Whether each lane has its thread or runs its jobs at once, the jobs of a
// lane run one after the other in their order, a write hands a hint in and
// waits for it while the program's thread hands in hints of its own (as
// the record files do), and what they did is seen after a wait.
TEST_P(LanesInEveryMode, RunEveryJobInOrderWithoutDeadlock) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another account, with a limit of processes, needs root";
  const ModeCase& c = GetParam();
  const std::string found = InChild([&c](Findings& findings) {
    // A lane that is to keep its thread starts it before the limit.
    if (!c.writesInline) WaitForBackground(Lane::kWrites, StartInBackground(Lane::kWrites, [] {}));
    if (!c.hintsInline) WaitForBackground(Lane::kCacheHints, StartInBackground(Lane::kCacheHints, [] {}));
    if (!StopNewThreads(findings)) return;
    findings.Check(!ThreadStarts(), "a thread still starts under the limit");

    const pthread_t own = pthread_self();
    std::mutex lock;
    std::vector<std::string> order;
    const auto note = [&](const std::string& what) {
      const std::lock_guard<std::mutex> held(lock);
      order.push_back(what);
    };
    std::atomic<bool> writeRanHere{false}, hintRanHere{false};
    std::uint64_t handedHint = 0;
    std::uint64_t lastWrite = 0, lastHint = 0;
    for (int i = 0; i < 3; ++i) {
      lastWrite = StartInBackground(Lane::kWrites, [&, i] {
        writeRanHere = pthread_equal(pthread_self(), own) != 0;
        note("write " + std::to_string(i));
        // A write hands a hint in and waits for it, as a write-out does.
        handedHint =
            StartInBackground(Lane::kCacheHints, [&, i] { note("hint of write " + std::to_string(i)); });
        WaitForBackground(Lane::kCacheHints, handedHint);
        note("write " + std::to_string(i) + " waited");
      });
      lastHint = StartInBackground(Lane::kCacheHints, [&, i] {
        hintRanHere = pthread_equal(pthread_self(), own) != 0;
        note("hint " + std::to_string(i));
      });
    }
    WaitForBackground(Lane::kWrites, lastWrite);
    WaitForBackground(Lane::kCacheHints, lastHint);
    WaitForBackground(Lane::kCacheHints, handedHint);  // handed in by a job

    // Each lane's own order; the two lanes' jobs interleave as they may.
    const auto sequence = [&](const std::vector<std::string>& events) {
      std::vector<std::string> kept;
      for (const std::string& event : order) {
        if (std::find(events.begin(), events.end(), event) != events.end()) kept.push_back(event);
      }
      return kept == events;
    };
    const std::lock_guard<std::mutex> held(lock);
    findings.Check(order.size() == 12, "not every job ran once");
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      findings.Check(sequence({"write " + n, "hint of write " + n, "write " + n + " waited"}),
                     "write " + n + " did not wait for its hint");
    }
    findings.Check(sequence({"write 0", "write 1", "write 2"}), "the writes ran out of order");
    findings.Check(sequence({"hint 0", "hint 1", "hint 2"}), "the hints ran out of order");
    findings.Check(writeRanHere == c.writesInline,
                   c.writesInline ? "a write did not run at once" : "a write ran in the caller's thread");
    findings.Check(hintRanHere == c.hintsInline,
                   c.hintsInline ? "a hint did not run at once" : "a hint ran in the caller's thread");
  });
  EXPECT_EQ(found, "");
}

INSTANTIATE_TEST_SUITE_P(Lanes, LanesInEveryMode,
                         testing::Values(ModeCase{"BothThreads", false, false},
                                         ModeCase{"WritesInline", true, false},
                                         ModeCase{"HintsInline", false, true},
                                         ModeCase{"BothInline", true, true}),
                         testing_support::CaseName());

// Jobs run at once are still one at a time: two threads of the program that
// hand jobs to a lane without its thread never run them side by side, and a
// wait for a job that the other thread's runs meanwhile waits for it.
TEST(Lanes, JobsRunAtOnceByTwoThreadsRunOneAtATime) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another account, with a limit of processes, needs root";
  const std::string found = InChild([](Findings& findings) {
    // The second thread of the program starts before the limit.
    std::mutex lock;
    std::condition_variable changed;
    bool limited = false;
    std::atomic<int> running{0};
    std::atomic<bool> sideBySide{false};
    const auto job = [&] {
      if (running.fetch_add(1) != 0) sideBySide = true;
      usleep(200);
      running.fetch_sub(1);
    };
    std::atomic<std::uint64_t> lastOfOther{0};
    std::thread other([&] {
      std::unique_lock<std::mutex> held(lock);
      changed.wait(held, [&] { return limited; });
      held.unlock();
      for (int i = 0; i < 200; ++i) lastOfOther = StartInBackground(Lane::kCacheHints, job);
    });
    const bool stopped = StopNewThreads(findings);
    {
      const std::lock_guard<std::mutex> held(lock);
      limited = true;
    }
    changed.notify_all();
    if (stopped) {
      for (int i = 0; i < 200; ++i)
        WaitForBackground(Lane::kCacheHints, StartInBackground(Lane::kCacheHints, job));
    }
    other.join();
    WaitForBackground(Lane::kCacheHints, lastOfOther);
    findings.Check(!sideBySide, "two jobs of one lane ran side by side");
  });
  EXPECT_EQ(found, "");
}

// A fork while the lanes have their threads, a job running and one waiting:
// the child's lanes have neither; a wait there for a job of the parent
// returns at once, and the child's own jobs run in a thread of its own. The
// parent's jobs run on, each once, in the parent.
TEST(Lanes, ForkedChildStartsEachLaneAfresh) {
  std::mutex lock;
  std::condition_variable changed;
  bool go = false;
  bool running = false;
  std::atomic<int> parentJobs{0};
  WaitForBackground(Lane::kCacheHints, StartInBackground(Lane::kCacheHints, [] {}));
  WaitForBackground(Lane::kWrites, StartInBackground(Lane::kWrites, [] {}));
  const std::uint64_t blocked = StartInBackground(Lane::kWrites, [&] {
    std::unique_lock<std::mutex> held(lock);
    running = true;
    changed.notify_all();
    changed.wait(held, [&] { return go; });
    ++parentJobs;
  });
  const std::uint64_t queued = StartInBackground(Lane::kWrites, [&] { ++parentJobs; });
  {
    // The fork falls while the job waits, its thread past every allocation.
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return running; });
  }

  const std::string found = InChild([&](Findings& findings) {
    WaitForBackground(Lane::kWrites, queued);
    findings.Check(parentJobs == 0, "a job of the parent ran in the child");
    const pthread_t own = pthread_self();
    for (const Lane lane : {Lane::kWrites, Lane::kCacheHints}) {
      bool ranElsewhere = false;
      const std::uint64_t number =
          StartInBackground(lane, [&] { ranElsewhere = pthread_equal(pthread_self(), own) == 0; });
      findings.Check(number > (lane == Lane::kWrites ? queued : 0), "a job's number came again");
      WaitForBackground(lane, number);
      findings.Check(ranElsewhere, "the child's job did not run in a thread of the child's lane");
    }
  });
  EXPECT_EQ(found, "");

  {
    const std::lock_guard<std::mutex> held(lock);
    go = true;
  }
  changed.notify_all();
  WaitForBackground(Lane::kWrites, queued);
  EXPECT_EQ(parentJobs, 2);
  EXPECT_GT(queued, blocked);
}

// Forks while another thread hands jobs in and waits for them without a
// pause, so that a fork falls while that thread is inside a lane's lock or
// its wait: each child still hands in and waits for a job of its own in
// each lane.
TEST(Lanes, ForkAmidJobsOfAnotherThreadLeavesTheChildWorking) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer (clang 14) does not hold its allocator across a fork: a child "
                    "forked while the other thread allocates may hang in it";
  }
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      WaitForBackground(Lane::kWrites, StartInBackground(Lane::kWrites, [] {}));
      WaitForBackground(Lane::kCacheHints, StartInBackground(Lane::kCacheHints, [] {}));
    }
  });
  std::string found;
  for (int fork = 0; fork < 100 && found.empty(); ++fork) {
    found = InChild([](Findings& findings) {
      bool ran[2] = {false, false};
      WaitForBackground(Lane::kWrites, StartInBackground(Lane::kWrites, [&] { ran[0] = true; }));
      WaitForBackground(Lane::kCacheHints, StartInBackground(Lane::kCacheHints, [&] { ran[1] = true; }));
      findings.Check(ran[0] && ran[1], "a job of the child did not run");
    });
  }
  stop = true;
  busy.join();
  EXPECT_EQ(found, "");
}

}  // namespace
