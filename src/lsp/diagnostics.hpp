#pragma once
// The problems `morvend validate` finds in a text, as the protocol's
// diagnostics.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "lsp/positions.hpp"

namespace morvend {

// The diagnostics as the JSON text of their array: one per problem, in
// validate's order, on the problem's line (validate's line - 1) and over
// the key it concerns; a text that does not load gives one, at the line its
// error names; a sound text none. Written straight as text: a large file
// has thousands of problems, and building them as JSON values first would
// take half as long again as validating.
// None when a stop was requested meanwhile.
std::optional<std::string> diagnosticsOf(std::string_view text, Encoding enc,
                                         const std::stop_token& stop = {});

// One diagnostic at the start of the text, as the same JSON text.
std::string diagnosticAtStart(std::string_view message);

}  // namespace morvend
