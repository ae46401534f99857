#pragma once
// The character encodings a YAML stream may come in. The parser reads UTF-8
// only and passes bytes that are not UTF-8 through as text, so the loader
// brings UTF-16 and UTF-32 files to UTF-8 and refuses malformed input itself.
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend::project {

// The text as UTF-8: the input itself when it is UTF-8 (a byte order mark is
// left for the parser), else its transcoding into `storage`. Bytes that are
// not valid in the detected encoding fail with "yaml: line N: ...".
Result<std::string_view> utf8Text(std::string_view bytes, std::string& storage);

}  // namespace morvend::project
