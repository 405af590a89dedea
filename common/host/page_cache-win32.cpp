// Windows gives no hints for the cache of a file read: its reads keep the
// cache as the host's own policy has it, and nothing is released.
#include "page_cache.h"

namespace host {

struct CacheAsFound::State {};

CacheAsFound::CacheAsFound(FileHandle&, std::uint64_t) {}

CacheAsFound::~CacheAsFound() = default;

void CacheAsFound::Reading(std::uint64_t) {}

}  // namespace host
