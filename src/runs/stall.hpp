#pragma once
#include <string>

#include "cli/context.hpp"
#include "runs/api_run.hpp"

namespace morvend {

// "run #12: no progress for 5m0s (last: ...)", or empty when not stalled.
std::string stallText(const apiRun& run);

// Prints a stall once each time the idle time passes another whole stall
// period; `warned` is the loop's count of periods already reported.
void warnStall(Context& ctx, long long& warned, const apiRun& run);

}  // namespace morvend
