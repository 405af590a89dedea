// The host's own text for one of its error numbers, for lines that tell the
// operator what went wrong ("Operation not permitted").
#pragma once

#include <string>

namespace host {

std::string HostErrorText(int hostError);

}  // namespace host
