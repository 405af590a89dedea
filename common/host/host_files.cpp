// What the file services do alike on every host.
#include "host_files.h"

#include "kept_name.h"

namespace host {

std::string KeptPath(std::string_view dosPath) {
  const std::size_t separator = dosPath.find_last_of("\\/");
  const std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
  return std::string(dosPath.substr(0, name)) + KeptName(dosPath.substr(name));
}

}  // namespace host
