/*
 * Decides which text form a client accepts and wraps a text in the protocol's MarkupContent
 * object.
 */
#include "lsp/markup.hpp"

namespace morvend {

Markup markupOf(const Json& formats) {
  // A client that lists no formats at all gets markdown.
  if (!formats.is_array()) return Markup::markdown;
  for (const Json& f : formats) {
    if (f.is_string() && f.get<std::string>() == "markdown") return Markup::markdown;
  }
  return Markup::plaintext;
}

Json markupContent(std::string text, Markup m) {
  return Json{{"kind", m == Markup::markdown ? "markdown" : "plaintext"},
              {"value", std::move(text)}};
}

}  // namespace morvend
