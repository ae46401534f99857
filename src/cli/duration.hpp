#pragma once
#include <chrono>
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

inline std::string formatSeconds(long long seconds) {
  return formatDuration(std::chrono::seconds(seconds));
}

}  // namespace morvend
