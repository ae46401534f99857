#pragma once
#include <cstddef>
#include <string_view>

namespace morvend {

// How deep arrays and objects may nest in JSON the program reads. Deeper
// input is refused before it is parsed: copying or writing such a value
// recurses once per level and would exhaust the stack. A thousand levels
// is far beyond any portal record and leaves room on the stack even in
// builds with large frames (sanitizers, debug).
inline constexpr size_t jsonMaxDepth = 1000;

// True when brackets and braces outside strings nest deeper than `limit`.
bool jsonTooDeep(std::string_view text, size_t limit = jsonMaxDepth);

}  // namespace morvend
