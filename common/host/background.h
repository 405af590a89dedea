// A thread that takes work off the program's own: the write of a run of a
// file's records and the cache hints that follow reads and writes, so that
// the program converts the next records while the host takes in the last
// ones. Jobs run one after the other, in the order they were handed in.
// Where the host keeps the simpler path (Windows), a job runs at once, in
// the caller's thread; either way what a job did is read only after a wait
// for it.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

// Hands `job` to the background thread and returns its number (from 1),
// for WaitForBackground. The thread receives no signals: they stay with the
// program's own thread. A job never hands in or waits for another.
std::uint64_t StartInBackground(std::function<void()> job);

// Waits until job `number` and every job before it are done; everything
// they wrote is then seen by the caller.
void WaitForBackground(std::uint64_t number);

}  // namespace host
