#include "host_clock.h"

#include <ctime>

// Dates past January 2038: on a 32-bit host only the build's 64-bit time
// (cmake/LargeFilesAndTime64.cmake; the GNU C library has it from 2.34 on)
// keeps the clock from failing then.
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t: build with -D_TIME_BITS=64");

namespace host {

DosDate HostToday() {
  // The date cannot change within a second: the local time is worked out
  // again only when the clock has moved on, however often it is asked.
  static std::time_t asked = -1;
  static DosDate today{};
  const std::time_t now = std::time(nullptr);
  if (now != asked) {
    std::tm local{};
    localtime_r(&now, &local);
    today = DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    asked = now;
  }
  return today;
}

}  // namespace host
