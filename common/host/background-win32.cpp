// Windows keeps the simpler path: each job runs at once, in the caller's
// thread.
#include "background.h"

namespace host {

std::uint64_t StartInBackground(Lane lane, std::function<void()> job) {
  static std::uint64_t handedIn[2] = {0, 0};
  job();
  return ++handedIn[lane == Lane::kWrites ? 0 : 1];
}

void WaitForBackground(Lane, std::uint64_t) {}

}  // namespace host
