// Windows keeps the simpler path: each job runs at once, in the caller's
// thread.
#include "background.h"

namespace host {

std::uint64_t StartInBackground(std::function<void()> job) {
  static std::uint64_t handedIn = 0;
  job();
  return ++handedIn;
}

void WaitForBackground(std::uint64_t) {}

}  // namespace host
