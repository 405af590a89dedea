// The date stamp of a 0.16 mail record: month, day and year as two digits
// each ("030797" for 7 March 1997; from 2000 on the year's last two digits).
#pragma once

#include <cstdint>

#include "host/system.h"
#include "text.h"

// The decimal text of a 16-bit value, "-" in front when negative.
Text NumberText(std::int16_t value);

// The six-character stamp of today's date.
Text TodayStamp();

// Where today's date comes from: the host clock, unless a test sets another
// source (nullptr puts the host clock back).
using DateSource = host::DosDate (*)();
void SetDateSource(DateSource source);
