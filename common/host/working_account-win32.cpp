// Windows gives a program no root to step down from: the run works with the
// rights it was started with. An account named on the command line cannot
// be taken here, so it is refused.
#include "working_account.h"

namespace host {

std::string UnknownAccount(const std::string&) { return ""; }

AccountChange TakeWorkingAccount(const std::string& requested) {
  if (requested.empty()) return AccountChange{};
  return AccountChange{AccountChange::Kind::kRefused,
                       "--user is not available on Windows: run it as that account. No file was touched."};
}

// No account is ever taken, so there is nothing to do before one is.
void SetBeforeTakingAccount(void (*)(std::uint32_t, std::uint32_t)) {}

}  // namespace host
