#pragma once
#include <string_view>

namespace morvend {

// The program's top usage text, printed as it stands.
extern const std::string_view usageText;

}  // namespace morvend
