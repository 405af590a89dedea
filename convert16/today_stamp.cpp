#include "today_stamp.h"

#include "console_kit.h"

namespace {

DateSource dateSource = nullptr;

Text TwoDigits(std::int16_t value) {
  Text text = NumberText(value);
  if (text.size() == 1) text = "0" + text;
  return text;
}

}  // namespace

void SetDateSource(DateSource source) { dateSource = source; }

Text NumberText(std::int16_t value) { return IntToText(value); }

// Asked for once a record: the host's date service keeps the date for as
// long as the clock stays in the same second, so this costs a few digits.
Text TodayStamp() {
  const host::DosDate today = dateSource != nullptr ? dateSource() : host::HostToday();
  int yearsSince1900 = today.year - 1900;
  if (yearsSince1900 >= 100) yearsSince1900 %= 100;  // from 2000 on: last two digits
  const Text m = TwoDigits(static_cast<std::int16_t>(today.month));
  const Text d = TwoDigits(static_cast<std::int16_t>(today.day));
  const Text y = TwoDigits(static_cast<std::int16_t>(yearsSince1900));
  return m + d + y;
}
