// Threads that take work off the program's own: the write of a run of a
// file's records, and the cache hints that follow reads and writes, so that
// the program converts the next records while the host takes in the last
// ones. Each lane is one thread whose jobs run one after the other, in the
// order they were handed in; the cache hints, which may wait for the disk,
// have their own lane, so that writes never wait behind them. Where the
// host keeps the simpler path (Windows), a job runs at once, in the
// caller's thread; either way what a job did is read only after a wait for
// it.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

enum class Lane { kWrites, kCacheHints };

// Hands `job` to the lane's thread and returns its number in the lane
// (from 1), for WaitForBackground. The threads receive no signals: they stay
// with the program's own thread. A job may hand a job to the other lane, and
// wait for one there; never in its own.
std::uint64_t StartInBackground(Lane lane, std::function<void()> job);

// Waits until job `number` of the lane and every job before it are done;
// everything they wrote is then seen by the caller.
void WaitForBackground(Lane lane, std::uint64_t number);

}  // namespace host
