#pragma once
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

// An answer passed on as the portal sent it, in our form: compact, every
// object's keys in sorted order, strings and numbers written as writeJson
// writes them, exactly writeJson(sortKeys(parseJson(text))). Made from the
// text itself, piece by piece: as a tree, an answer of many small values
// takes many times its own size.
// A key given as `leaveOut` is left out of the outer object.
Result<std::string> sortedJson(std::string_view text, std::string_view leaveOut = {});

}  // namespace morvend
