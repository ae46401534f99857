#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"
#include "portal/client.hpp"

namespace morvend {

// As call, but the answer's body comes back as received, for output that
// must hand on the portal's own bytes (`--json` as received).
Result<std::string> callText(Context& ctx, std::string_view method, std::string_view path,
                             const std::optional<Json>& body,
                             std::optional<Duration> limit = std::nullopt);

}  // namespace morvend
