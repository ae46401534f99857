#pragma once
#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// `morvend users ...`: the portal administrators' list of people and the
// off-boarding actions.
int cmdUsers(Context& ctx, const Words& words);

}  // namespace morvend
