#pragma once
#include <chrono>
#include <stop_token>

#include "cli/clock.hpp"

namespace morvend {

// A sleep on the clock that a stop request (an MCP host's cancel) ends at
// once: false when the stop was requested before or during it. On a test's
// clock, whose sleep takes no time, the request is looked for before and
// after.
bool sleepUnlessStopped(Clock& clock, std::chrono::nanoseconds d, const std::stop_token& stop);

}  // namespace morvend
