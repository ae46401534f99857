#pragma once
#include "cli/context.hpp"

namespace morvend {

// `morvend version`: this program's version and the newest one published.
int cmdVersion(Context& ctx);

}  // namespace morvend
