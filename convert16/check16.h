// convert16 --check: reads the mail file and reports what the upgrade would
// meet; changes nothing.
#pragma once

[[noreturn]] void CheckUpgrade16();
