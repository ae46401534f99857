#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"
#include "cli/json.hpp"
#include "portal/client.hpp"
#include "portal/transport.hpp"

namespace morvend {

// The headers of every portal call: the token and the client kind.
std::vector<std::string> authHeaders(const PortalAccess& p);

// A request to the portal with its headers and a time limit: the call time
// limit unless the caller gives its own.
HttpRequest portalRequest(const PortalAccess& p, std::string_view method, std::string_view path,
                          Duration limit = callClientTimeout);

// As call, but the answer's body comes back as received, for output that
// must hand on the portal's own bytes (`--json` as received).
Result<std::string> callText(std::string_view method, std::string_view path, const std::optional<Json>& body,
                             Duration limit = callClientTimeout);

}  // namespace morvend
