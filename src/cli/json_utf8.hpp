#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace morvend {

// JSON text whose strings read as the portal's own tools read them: each
// byte that is not part of valid UTF-8, and each escaped surrogate without
// its partner ("\ud800"), becomes U+FFFD. The JSON grammar allows both, and
// the services send them; a strict parser would refuse the whole answer.
// Nothing outside strings changes. Empty when the text needs no change.
std::optional<std::string> replaceBadUnicode(std::string_view json);

// As replaceBadUnicode, but only bytes that are not UTF-8 are replaced; an
// escaped surrogate stays as written, for a text that is echoed back rather
// than read.
std::optional<std::string> replaceBadBytes(std::string_view json);

}  // namespace morvend
