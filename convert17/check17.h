// convert17 --check: reads the player and king files and reports what the
// upgrade would meet, every value that 0.17 does not allow included;
// changes nothing.
#pragma once

[[noreturn]] void CheckUpgrade17();
