#include "host_clock.h"

#include <ctime>

DosDate HostToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
