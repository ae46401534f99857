#pragma once
// The problems `morvend validate` finds in a text, as the protocol's
// diagnostics.
#include <string_view>

#include "cli/json.hpp"
#include "lsp/positions.hpp"

namespace morvend {

// One diagnostic per problem, in validate's order, on the problem's line
// (validate's line - 1) and over the key it concerns; a text that does not
// load gives one, at the line its error names; a sound text none.
Json diagnosticsOf(std::string_view text, Encoding enc);

}  // namespace morvend
