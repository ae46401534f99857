#pragma once
#include <cstddef>
#include <string_view>

namespace morvend {

// How deep arrays and objects may nest in JSON the program reads. Deeper
// input is refused before it is parsed: copying or writing such a value
// recurses once per level and would exhaust the stack.
inline constexpr size_t jsonMaxDepth = 10000;

// True when brackets and braces outside strings nest deeper than `limit`.
bool jsonTooDeep(std::string_view text, size_t limit = jsonMaxDepth);

}  // namespace morvend
