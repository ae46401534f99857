#pragma once
#include <string>
#include <string_view>

namespace morvend {

// The text left-justified in a column of `width` runes, as Go's %-20s pads:
// one blank per missing rune, whatever the rune's width on screen (fmt's own
// padding counts East Asian wide runes and emoji as two, which shifts such
// columns against the portal's own tools). A byte that is not UTF-8 counts as
// one rune; a longer text is left as it is.
std::string padRunes(std::string_view text, size_t width);

}  // namespace morvend
