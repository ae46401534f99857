#pragma once
// Every request to the portal or the runner API is built here, and every
// answer outside 2xx gets its error text here: the base URL joined with the
// path, the bearer token, the client header where the portal wants it. A
// caller adds only what differs (a body, its type, a range, a time limit).
#include <optional>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "portal/client.hpp"
#include "portal/transport.hpp"

namespace morvend {

// "Bearer <token>": the value of the Authorization header, for requests that
// are not made through newRequest (the console's WebSocket).
std::string bearer(std::string_view token);

// Whether a request names the client kind. The portal's JSON and raw calls
// and downloads do; raw uploads and the runner API do not.
enum class ClientHeader { send, omit };

// A request for base + path (the path as built, with its query), carrying
// the token, connecting as the environment says (transport.hpp).
HttpRequest newRequest(Context& ctx, std::string_view base, std::string_view token,
                       std::string_view method, std::string_view path, ClientHeader client);

// A portal call: the token, the client kind, and a time limit: the call time
// limit unless the caller gives its own.
HttpRequest portalRequest(Context& ctx, const PortalAccess& p, std::string_view method,
                          std::string_view path, std::optional<Duration> limit = std::nullopt);

inline bool succeeded(const HttpResponse& r) {
  return r.status >= 200 && r.status <= 299;
}

// The portal's words in a failed answer: its "error" text (the key in any
// case), else the whole body without surrounding white space.
std::string answerMessage(std::string_view body);

// The error texts of answers outside 2xx, one for each kind of request:
// call: "404 Not Found /api/runs/9: no such run", a statusError;
Error callError(const HttpResponse& r, std::string_view path);
// callRaw: the same with the body as it is, a plain error;
Error rawCallError(const HttpResponse& r, std::string_view path);
// putRaw: "403 Forbidden: not yours";
Error putError(const HttpResponse& r);
// runAPI: "POST /run/check: 409 Conflict body";
Error runnerError(const HttpResponse& r, std::string_view method, std::string_view path);
// runAPIRaw: "409 Conflict: body".
Error runnerRawError(const HttpResponse& r);

}  // namespace morvend
