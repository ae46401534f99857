#pragma once
// The forms of the texts a client shows for a hover or a completion item.
#include <string>

#include "cli/json.hpp"

namespace morvend {

// Markdown, or plain text for a client that takes only that (eglot
// without a markdown mode says so).
enum class Markup { markdown, plaintext };

// What a client takes, from the formats it lists (a hover's contentFormat,
// a completion item's documentationFormat): markdown, unless it lists
// formats and markdown is not among them.
Markup markupOf(const Json& formats);

// The protocol's MarkupContent of a text written in that form.
Json markupContent(std::string text, Markup m);

}  // namespace morvend
