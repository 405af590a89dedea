#include "today_stamp.h"

#include <cstdio>

namespace {

DateSource dateSource = nullptr;

Text TwoDigits(std::int16_t value) {
  Text text = NumberText(value);
  if (text.size() == 1) text = "0" + text;
  return text;
}

}  // namespace

void SetDateSource(DateSource source) { dateSource = source; }

Text NumberText(std::int16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  return digits;
}

Text TodayStamp() {
  const DosDate today = dateSource != nullptr ? dateSource() : HostToday();
  // The stamp is asked for once a record: worked out again only for a new date.
  static DosDate stampedDate{};
  static Text stamp;
  if (today.year == stampedDate.year && today.month == stampedDate.month &&
      today.day == stampedDate.day) {
    return stamp;
  }
  int yearsSince1900 = today.year - 1900;
  if (yearsSince1900 >= 100) yearsSince1900 %= 100;  // from 2000 on: last two digits
  const Text m = TwoDigits(static_cast<std::int16_t>(today.month));
  const Text d = TwoDigits(static_cast<std::int16_t>(today.day));
  const Text y = TwoDigits(static_cast<std::int16_t>(yearsSince1900));
  stampedDate = today;
  stamp = m + d + y;
  return stamp;
}
