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

}  // namespace morvend
