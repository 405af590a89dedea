#include "background.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace host {
namespace {

// A lane's thread and its queue. Never destroyed: the thread waits on them
// until the process ends, whatever ends it.
struct Worker {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  std::uint64_t handedIn = 0;  // the number of the last job handed in
  std::uint64_t done = 0;      // jobs 1 to done are done
  pid_t process = 0;           // the process whose thread it is (a fork has none)

  void Run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [this] { return !jobs.empty(); });
      std::function<void()> work = std::move(jobs.front());
      jobs.pop_front();
      held.unlock();
      work();
      held.lock();
      ++done;
      changed.notify_all();
    }
  }
};

Worker& TheWorker(Lane lane) {
  static auto* workers = new Worker[2];
  return workers[lane == Lane::kWrites ? 0 : 1];
}

// Starts the thread, with every signal blocked, unless this process has it.
// A forked child inherits the queue, not the thread: the jobs were the
// parent's.
void EnsureThread(Worker& worker) {
  if (worker.process == getpid()) return;
  worker.jobs.clear();
  worker.done = worker.handedIn;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread(&Worker::Run, &worker).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  worker.process = getpid();
}

}  // namespace

std::uint64_t StartInBackground(Lane lane, std::function<void()> job) {
  Worker& worker = TheWorker(lane);
  const std::lock_guard<std::mutex> held(worker.lock);
  EnsureThread(worker);
  worker.jobs.push_back(std::move(job));
  worker.changed.notify_all();
  return ++worker.handedIn;
}

void WaitForBackground(Lane lane, std::uint64_t number) {
  Worker& worker = TheWorker(lane);
  std::unique_lock<std::mutex> held(worker.lock);
  if (worker.process != getpid()) return;  // none of this process's own
  worker.changed.wait(held, [&] { return worker.done >= number; });
}

}  // namespace host
