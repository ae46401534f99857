#pragma once
// Where a position of a project file stands: typing a key of some mapping,
// or a value of some key, guessed from the line and the lines above it so
// that it works on a text that does not load.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/outline.hpp"

namespace morvend {

struct Cursor {
  enum class Kind { key, value };
  Kind kind = Kind::key;
  // For a key, the path of the mapping it belongs to; for a value, the
  // path of the value. Map entries are their keys (names included), list
  // items "-": scenarios, boot, vms, - is a template name in a scenario.
  std::vector<std::string> path;
};

// The place of the byte `at` of a line.
Cursor cursorAt(const LineIndex& text, const Outline& outline, size_t line, size_t at);

// The word around a byte of a line (letters, digits and _ - . / $), as
// byte offsets within the line.
struct Word {
  size_t from = 0;
  size_t to = 0;
};
Word wordAt(std::string_view line, size_t at);

}  // namespace morvend
