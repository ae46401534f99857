#pragma once
#include <string>
#include <string_view>

namespace morvend {

// The shortest path naming the same place by text alone, with "/" between
// names: repeated "/" and "." removed, "name/.." folded, ".." kept only at
// the front of a relative path (dropped at the root). Empty gives ".".
std::string cleanPath(std::string_view path);

// Whether a relative path, once cleaned, stays below where it starts: not
// absolute, not "..", not beginning with "../".
bool staysInside(std::string_view path);

}  // namespace morvend
