#pragma once
// The names a project file defines, read from its outline so that they are
// there while the file does not load: where the key catalogue says a value
// (or a mapping's name) names something of the file, completion offers them.
#include <string>
#include <vector>

#include "lsp/outline.hpp"

namespace morvend {

// The names expected at a cursor's place (see Cursor): for a value, the
// path of the value; for a key, the path of the mapping. None where the
// place names nothing of the file.
std::vector<std::string> namesAt(const LineIndex& text, const Outline& outline,
                                 const std::vector<std::string>& path, bool key);

}  // namespace morvend
