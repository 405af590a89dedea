/*
 * Reads the local date from Windows afresh on each call, caching nothing.
 */
#include "host_clock.h"

#include <windows.h>

namespace host {

DosDate HostToday() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return DosDate{local.wYear, local.wMonth, local.wDay};
}

}  // namespace host
