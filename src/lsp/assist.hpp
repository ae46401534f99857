#pragma once
// Hover and completion at a position of a project file's text, which need
// not load.
#include <string_view>

#include "cli/json.hpp"
#include "lsp/markup.hpp"
#include "lsp/positions.hpp"

namespace morvend {

// What a client takes: its positions' encoding, and the forms of a
// hover's text and of a completion item's documentation.
struct ClientForms {
  Encoding enc = Encoding::utf16;
  Markup hover = Markup::markdown;
  Markup documentation = Markup::markdown;
};

// The hover of a key: what it means in its place, its kind and an example;
// null where the position is not on a key the catalogue knows.
Json hoverAt(std::string_view text, Position pos, const ClientForms& forms);

// The completion list at a position: the keys of the place, or the names
// and words a value takes there.
Json completionAt(std::string_view text, Position pos, const ClientForms& forms);

}  // namespace morvend
