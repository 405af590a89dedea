// Threads that take work off the program's own: the write of a run of a
// file's records, and the cache hints that follow reads and writes, so that
// the program converts the next records while the host takes in the last
// ones. Each lane is one thread whose jobs run one after the other, in the
// order they were handed in; the cache hints, which may wait for the disk,
// have their own lane, so that writes never wait behind them. Where the
// host keeps the simpler path (Windows), a job runs at once, in the
// caller's thread; either way what a job did is read only after a wait for
// it.
//
// A lane whose thread cannot be started (an account at its limit of
// processes) runs each job at once in the thread that hands it in, still one
// at a time and in order, with no line said: the work is the same, only
// slower. Across a fork (POSIX), the child starts with each lane empty and
// without its thread: the jobs handed in before the fork are the parent's,
// and a wait for one of them returns at once in the child; the child's own
// first job starts the lane's thread there.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

enum class Lane { kWrites, kCacheHints };

// Hands `job` to the lane's thread and returns its number in the lane
// (from 1), for WaitForBackground. The threads receive no signals: they stay
// with the program's own thread (a job run at once gets the caller's). A
// write may hand a job to the cache hints' lane, and wait for one there,
// whether either lane runs its jobs at once or not; a cache hint hands no
// job in (a hint run at once that waited for a write, while that write
// waited to run a hint, would never end).
std::uint64_t StartInBackground(Lane lane, std::function<void()> job);

// Waits until job `number` of the lane and every job before it are done;
// everything they wrote is then seen by the caller.
void WaitForBackground(Lane lane, std::uint64_t number);

}  // namespace host
