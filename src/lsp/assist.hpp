#pragma once
// Hover and completion at a position of a project file's text, which need
// not load.
#include <string_view>

#include "cli/json.hpp"
#include "lsp/positions.hpp"

namespace morvend {

// The hover of a key: what it means in its place, its kind and an example;
// null where the position is not on a key the catalogue knows.
Json hoverAt(std::string_view text, Position pos, Encoding enc);

// The completion list at a position: the keys of the place, or the names
// and words a value takes there.
Json completionAt(std::string_view text, Position pos, Encoding enc);

}  // namespace morvend
