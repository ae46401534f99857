#pragma once
#include <string>
#include <string_view>

namespace morvend {

// A name as one URL path segment that stays one segment on the wire:
// path-escaped, and "." or ".." with their dots as %2E, since the HTTP client
// would otherwise fold them away and reach another path of the portal.
std::string pathSegment(std::string_view name);

}  // namespace morvend
