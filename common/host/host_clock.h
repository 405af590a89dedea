// The date service: today's date from the host clock, in local time.
#pragma once

namespace host {

struct DosDate {
  int year;   // 1980 on
  int month;  // 1 to 12
  int day;    // 1 to 31
};

DosDate HostToday();

}  // namespace host
