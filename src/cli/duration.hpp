#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

using Duration = std::chrono::nanoseconds;

// Reads the notation 30m, 1h30m, 90s, 1.5h, -2s, 300ms (units ns, us, µs,
// ms, s, m, h; a bare "0" is zero). Errors read as the Go runtime's do, since
// scripts written against the portal's own tools match on them.
Result<Duration> parseDuration(std::string_view text);

// Writes 10m0s, 1h2m3s, 45s, 1.5s, 300ms, 0s.
std::string formatDuration(Duration d);

// Whole seconds in the same notation, any int64 of them: beyond about 292
// years they no longer fit a Duration, and a figure from the portal may.
std::string formatSeconds(int64_t seconds);

// A figure of seconds from the portal cut to whole ones: NaN is 0, and one
// beyond the int64 range is its nearest end.
int64_t wholeSeconds(double seconds);

}  // namespace morvend
