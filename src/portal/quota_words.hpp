#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

// A quota: key (test_vms, runner_ram_gb, internet_mbps, runs, ...) to integer;
// missing or 0 is no limit.
using Quota = std::map<std::string, int64_t>;

// A decimal integer at the front of the text ("6GB" reads as 6); none when the
// text does not start with one.
std::optional<int64_t> scanInt(std::string_view text);

// The quota key of a class.resource=N setting, e.g. "test.ram=24" gives
// {"test_ram_gb", 24}; none when the setting has another form.
std::optional<std::pair<std::string, int64_t>> quotaSetting(std::string_view setting);

// Applies class.resource=N settings in order. The first bad one stops the
// work with its error; the settings before it are already in the map.
Status quotaSets(Quota& quota, const std::vector<std::string>& settings);

// "32 test cores, 1 runners", or "no limit".
std::string quotaLine(const Quota& quota);

}  // namespace morvend
