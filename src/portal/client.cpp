#include "portal/client.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "cli/io.hpp"
#include "cli/read_file.hpp"
#include "cli/text.hpp"
#include "portal/call_text.hpp"
#include "portal/request.hpp"

namespace morvend {

std::string clientKind = "cli";
Duration callClientTimeout = std::chrono::seconds(60);

namespace {

constexpr size_t rawLimit = size_t{16} * 1024 * 1024;
constexpr auto outageLimit = std::chrono::minutes(10);

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string tokenPath() {
  std::string p = env("MORVEND_TOKEN_FILE");
  if (!p.empty()) return p;
  return env("HOME") + "/.config/morvend/token";
}

}  // namespace

std::string portalBase() {
  std::string base = env("MORVEND_URL");
  if (base.empty()) base = MORVEND_PORTAL_URL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Result<PortalAccess> portal() {
  std::string path = tokenPath();
  // Any read failure counts, a folder in the token's place included.
  auto content = readWholeFile(path);
  if (!content) {
    return fail(
        fmt::format("no API token: create one in the portal (API tokens) and save it in {}", path));
  }
  return PortalAccess{portalBase(), std::string(trimSpace(*content))};
}

Status call(std::string_view method, std::string_view path, const std::optional<Json>& body,
            Json* out) {
  return callKeepingText(method, path, body, out, nullptr);
}

namespace {

Status callWithin(std::string_view method, std::string_view path, const std::optional<Json>& body,
                  Json* out, std::string* text, Duration limit) {
  auto answer = callText(method, path, body, limit);
  if (!answer) return std::unexpected(answer.error());
  if (!out) return {};
  auto parsed = parseJson(*answer);
  if (!parsed) return std::unexpected(parsed.error());
  *out = std::move(*parsed);
  if (text) *text = std::string(trimSpace(*answer));
  return {};
}

}  // namespace

Status callKeepingText(std::string_view method, std::string_view path,
                       const std::optional<Json>& body, Json* out, std::string* text) {
  return callWithin(method, path, body, out, text, callClientTimeout);
}

Status callTimeout(std::string_view method, std::string_view path, const std::optional<Json>& body,
                   Json* out, Duration limit) {
  return callWithin(method, path, body, out, nullptr, limit);
}

Result<std::string> callRaw(std::string_view method, std::string_view path) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req = portalRequest(*p, method, path);
  req.maxBody = rawLimit;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (succeeded(*resp)) return std::move(resp->body);
  return std::unexpected(rawCallError(*resp, path));
}

Result<bool> rideOutage(const Status& st, FailingSince& since) {
  if (st) {
    if (since) err("morvend: the portal answers again\n");
    since.reset();
    return true;
  }
  const Error& e = st.error();
  bool outage = !e.isStatus() || e.status == 502 || e.status == 503 || e.status == 504;
  if (!outage) return std::unexpected(e);
  auto now = currentClock().now();
  if (!since) {
    since = now;
    errf("morvend: %s; trying again for up to %s\n", e.text, formatDuration(outageLimit));
    return false;
  }
  if (now - *since <= outageLimit) return false;
  return std::unexpected(e);
}

Result<bool> callWaiting(std::string_view path, Json* out, FailingSince& since) {
  return rideOutage(call("GET", path, std::nullopt, out), since);
}

}  // namespace morvend
