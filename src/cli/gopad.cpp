/*
 * Pads text on the right to a column width counted in runes, with each invalid byte counting as
 * one.
 */
#include "cli/gopad.hpp"

#include "cli/gofmt.hpp"

namespace morvend {

std::string padRunes(std::string_view text, size_t width) {
  size_t runes = 0;
  // decodeRune always reports a length of at least 1 on non-empty text, so the loop ends.
  for (std::string_view rest = text; !rest.empty(); ++runes) {
    rest.remove_prefix(static_cast<size_t>(decodeRune(rest).second));
  }
  std::string out(text);
  if (runes < width) out.append(width - runes, ' ');
  return out;
}

}  // namespace morvend
