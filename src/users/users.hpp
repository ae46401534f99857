#pragma once
#include "cli/words.hpp"

namespace morvend {

// `morvend users ...`: the portal administrators' list of people and the
// off-boarding actions.
int cmdUsers(const Words& words);

}  // namespace morvend
