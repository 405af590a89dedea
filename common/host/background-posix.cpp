#include "background.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <list>
#include <mutex>
#include <new>
#include <pthread.h>
#include <utility>

namespace host {
namespace {

// A lane's thread and its queue. Never destroyed: the thread waits on them
// until the process ends, whatever ends it.
struct Worker {
  std::mutex lock;
  // A job was handed in (the thread waits for it), or one is done (those
  // waiting for jobs wait for it): each wakes only who waits for it, and
  // after the lock is let go, so that nobody wakes only to wait for the
  // lock.
  std::condition_variable handedInChanged;
  std::condition_variable doneChanged;
  // A list: an empty one holds nothing allocated, which the child of a
  // fork makes without a call to the allocator (RestartInChild).
  std::list<std::function<void()>> jobs;
  std::uint64_t handedIn = 0;  // the number of the last job handed in
  std::uint64_t done = 0;      // jobs 1 to done are done
  bool started = false;        // this process has the lane's thread
  // The thread could not be started (the account's limit of processes, no
  // memory for its stack): each job runs at once in the thread that hands it
  // in, one at a time, in the order they take `inlineRun`.
  bool runsInline = false;
  std::mutex inlineRun;

  void Run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      handedInChanged.wait(held, [this] { return !jobs.empty(); });
      std::function<void()> work = std::move(jobs.front());
      jobs.pop_front();
      held.unlock();
      work();
      work = nullptr;
      held.lock();
      ++done;
      held.unlock();
      doneChanged.notify_all();
      held.lock();
    }
  }
};

// Made at the start (MakeLanes); read by the handlers of a fork from
// whichever thread forks.
std::atomic<Worker*> lanes{nullptr};

// Around a fork: the child is a copy of the one thread that forked, made
// while that thread holds both lanes' locks, so that no other thread is
// halfway through a change of a lane's state. The child has no thread of a
// lane, and the jobs it copied were the parent's: each lane starts again
// there, empty, its thread to be started by the child's first job, its
// numbers going on from the parent's, so that a wait for one of the
// parent's jobs returns at once. The condition variables, the queue and the
// lock of the inline jobs are made anew, their copies left behind unused:
// they may hold the parent's waiters, its jobs, or a lock of a thread that
// the child does not have.
void LockBeforeFork() {
  Worker* workers = lanes.load(std::memory_order_acquire);
  workers[0].lock.lock();
  workers[1].lock.lock();
}

void UnlockInParent() {
  Worker* workers = lanes.load(std::memory_order_acquire);
  workers[1].lock.unlock();
  workers[0].lock.unlock();
}

void RestartInChild() {
  Worker* workers = lanes.load(std::memory_order_acquire);
  for (int lane = 1; lane >= 0; --lane) {
    Worker& worker = workers[lane];
    new (&worker.handedInChanged) std::condition_variable;
    new (&worker.doneChanged) std::condition_variable;
    new (&worker.jobs) std::list<std::function<void()>>;
    new (&worker.inlineRun) std::mutex;
    worker.done = worker.handedIn;
    worker.started = false;
    worker.runsInline = false;
    worker.lock.unlock();  // taken by this very thread before the fork
  }
}

// Made as the program starts, before it has a thread of its own: a lane
// made on first use could be halfway made by one thread while another
// forks, and the child would wait forever for the making to end.
Worker* MakeLanes() {
  auto* made = new Worker[2];
  lanes.store(made, std::memory_order_release);
  pthread_atfork(LockBeforeFork, UnlockInParent, RestartInChild);
  return made;
}

Worker* const workers = MakeLanes();

Worker& TheWorker(Lane lane) { return workers[lane == Lane::kWrites ? 0 : 1]; }

void* RunWorker(void* worker) {
  static_cast<Worker*>(worker)->Run();
  return nullptr;
}

// Starts the lane's thread, with every signal blocked, unless this process
// has it or could not start it. Called with the lane's lock held.
void EnsureThread(Worker& worker) {
  if (worker.started || worker.runsInline) return;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunWorker, &worker) == 0) {
    pthread_detach(thread);
    worker.started = true;
  } else {
    worker.runsInline = true;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

std::uint64_t StartInBackground(Lane lane, std::function<void()> job) {
  Worker& worker = TheWorker(lane);
  std::unique_lock<std::mutex> held(worker.lock);
  EnsureThread(worker);
  if (!worker.runsInline) {
    worker.jobs.push_back(std::move(job));
    const std::uint64_t number = ++worker.handedIn;
    held.unlock();
    worker.handedInChanged.notify_one();
    return number;
  }
  held.unlock();
  // One at a time, as the thread would run them; the lane's lock is free
  // meanwhile, so that the job may wait for a job in the other lane. A
  // write holds its lane's `inlineRun` while it hands in a cache hint, which
  // takes the hints' one: always in that order, since a hint hands nothing
  // in.
  const std::lock_guard<std::mutex> running(worker.inlineRun);
  held.lock();
  const std::uint64_t number = ++worker.handedIn;
  held.unlock();
  job();
  held.lock();
  worker.done = number;
  held.unlock();
  worker.doneChanged.notify_all();
  return number;
}

void WaitForBackground(Lane lane, std::uint64_t number) {
  Worker& worker = TheWorker(lane);
  std::unique_lock<std::mutex> held(worker.lock);
  worker.doneChanged.wait(held, [&] { return worker.done >= number; });
}

}  // namespace host
