/*
 * Reads the portal settings from the environment and wraps the requests sent to it. The JSON calls
 * go through callWithin, which sends with callText and then parses. callRaw sends with a 16 MiB
 * body cap. rideOutage turns outage failures into "try again" until ten minutes have passed since
 * the first of them, kept in the caller's FailingSince.
 */
#include "portal/client.hpp"

#include "cli/context.hpp"
#include "cli/text.hpp"
#include "portal/call_text.hpp"
#include "portal/request.hpp"
#include "portal/token.hpp"

namespace morvend {

namespace {

// 16 × 1024 × 1024 = 16,777,216 bytes.
constexpr size_t rawLimit = size_t{16} * 1024 * 1024;
constexpr auto outageLimit = std::chrono::minutes(10);

}  // namespace

PortalSettings portalSettings(const Environment& env) {
  PortalSettings s;
  s.base = env.get("MORVEND_URL");
  if (s.base.empty()) s.base = MORVEND_PORTAL_URL;
  while (!s.base.empty() && s.base.back() == '/') s.base.pop_back();
  s.tokenPath = env.get("MORVEND_TOKEN_FILE");
  if (s.tokenPath.empty()) s.tokenPath = env.get("HOME") + "/.config/morvend/token";
  return s;
}

Result<PortalAccess> portal(Context& ctx) {
  auto token = tokenFromFile(ctx.portal.tokenPath);
  if (!token) return std::unexpected(token.error());
  return PortalAccess{ctx.portal.base, std::move(*token)};
}

Status call(Context& ctx, std::string_view method, std::string_view path,
            const std::optional<Json>& body, Json* out) {
  return callKeepingText(ctx, method, path, body, out, nullptr);
}

namespace {

Status callWithin(Context& ctx, std::string_view method, std::string_view path,
                  const std::optional<Json>& body, Json* out, std::string* text, Duration limit) {
  auto answer = callText(ctx, method, path, body, limit);
  if (!answer) return std::unexpected(answer.error());
  // Without out the answer is never parsed, so a non-JSON 2xx body still counts as success.
  if (!out) return {};
  auto parsed = parseJson(*answer);
  if (!parsed) return std::unexpected(parsed.error());
  *out = std::move(*parsed);
  // text is filled only after a successful parse, trimmed of surrounding white space.
  if (text) *text = std::string(trimSpace(*answer));
  return {};
}

}  // namespace

Status callKeepingText(Context& ctx, std::string_view method, std::string_view path,
                       const std::optional<Json>& body, Json* out, std::string* text) {
  return callWithin(ctx, method, path, body, out, text, ctx.portal.callTimeout);
}

Status callTimeout(Context& ctx, std::string_view method, std::string_view path,
                   const std::optional<Json>& body, Json* out, Duration limit) {
  return callWithin(ctx, method, path, body, out, nullptr, limit);
}

Result<std::string> callRaw(Context& ctx, std::string_view method, std::string_view path) {
  auto p = portal(ctx);
  if (!p) return std::unexpected(p.error());
  HttpRequest req = portalRequest(ctx, *p, method, path);
  req.maxBody = rawLimit;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (succeeded(*resp)) return std::move(resp->body);
  return std::unexpected(rawCallError(*resp, path));
}

Result<bool> rideOutage(Context& ctx, const Status& st, FailingSince& since) {
  if (st) {
    // The note appears only when a streak was underway. Clearing the mark gives the next outage a
    // fresh ten minutes.
    if (since) err(ctx, "morvend: the portal answers again\n");
    since.reset();
    return true;
  }
  const Error& e = st.error();
  // Outages are errors without an HTTP status plus 502, 503 and 504. Any other status, such as
  // 404, ends the wait at once.
  bool outage = !e.isStatus() || e.status == 502 || e.status == 503 || e.status == 504;
  if (!outage) return std::unexpected(e);
  auto now = ctx.clock->now();
  // The first failure of a streak records its time and tells the user once. Later failures inside
  // the window stay silent.
  if (!since) {
    since = now;
    errf(ctx, "morvend: %s; trying again for up to %s\n", e.text, formatDuration(outageLimit));
    return false;
  }
  // The window is inclusive: a failure exactly ten minutes after the first still gives false.
  if (now - *since <= outageLimit) return false;
  return std::unexpected(e);
}

Result<bool> callWaiting(Context& ctx, std::string_view path, Json* out, FailingSince& since) {
  return rideOutage(ctx, call(ctx, "GET", path, std::nullopt, out), since);
}

}  // namespace morvend
