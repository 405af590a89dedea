/*
 * Copies strerror's text into a string before a later call can overwrite it.
 */
#include "host_error_text.h"

#include <cstring>

namespace host {

std::string HostErrorText(int hostError) { return std::strerror(hostError); }

}  // namespace host
