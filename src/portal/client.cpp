#include "portal/client.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "cli/io.hpp"
#include "cli/text.hpp"
#include "portal/call_text.hpp"
#include "portal/newer.hpp"
#include "portal/transport.hpp"

namespace morvend {

std::string clientKind = "cli";
Duration callClientTimeout = std::chrono::seconds(60);
std::string tokenModeHint;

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

std::vector<std::string> authHeaders(const PortalAccess& p) {
  return {"Authorization: Bearer " + p.token, "X-Morvend-Client: " + clientKind};
}

// The portal's message of a failed answer: its JSON "error", else the body.
std::string answerMessage(const std::string& body) {
  auto parsed = parseJson(body);
  if (parsed && parsed->is_object()) {
    auto it = parsed->find("error");
    if (it != parsed->end() && it->is_string() && !it->get<std::string>().empty()) {
      return it->get<std::string>();
    }
  }
  return std::string(trimSpace(body));
}

std::string portalBase() {
  std::string base = env("MORVEND_URL");
  if (base.empty()) base = MORVEND_PORTAL_URL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Result<PortalAccess> portal() {
  std::string path = tokenPath();
  std::ifstream f(path, std::ios::binary);
  std::stringstream content;
  if (f) content << f.rdbuf();
  if (!f || f.bad()) {
    return fail(fmt::format(
        "no API token: create one in the portal (API tokens) and save it in {}{}", path,
        tokenModeHint));
  }
  return PortalAccess{portalBase(), std::string(trimSpace(content.str()))};
}

Status call(std::string_view method, std::string_view path, const std::optional<Json>& body,
            Json* out) {
  return callKeepingText(method, path, body, out, nullptr);
}

Status callKeepingText(std::string_view method, std::string_view path,
                       const std::optional<Json>& body, Json* out, std::string* text) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req;
  req.method = std::string(method);
  req.url = p->base + std::string(path);
  req.headers = authHeaders(*p);
  req.headers.push_back("Content-Type: application/json");
  if (body) req.body = writeJson(sortKeys(*body));
  req.timeout = callClientTimeout;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  noteNewer(resp->header("X-Morvend-Version"));
  if (resp->status >= 200 && resp->status <= 299) {
    if (!out) return {};
    auto parsed = parseJson(resp->body);
    if (!parsed) return std::unexpected(parsed.error());
    *out = std::move(*parsed);
    if (text) *text = std::string(trimSpace(resp->body));
    return {};
  }
  Error e{fmt::format("{} {}: {}", statusLine(resp->status), path, answerMessage(resp->body)),
          resp->status, Error::Kind::status};
  return std::unexpected(e);
}

Status callTimeout(std::string_view method, std::string_view path, const std::optional<Json>& body,
                   Json* out, Duration limit) {
  Duration saved = callClientTimeout;
  callClientTimeout = limit;
  auto st = call(method, path, body, out);
  callClientTimeout = saved;
  return st;
}

Result<std::string> callRaw(std::string_view method, std::string_view path) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req;
  req.method = std::string(method);
  req.url = p->base + std::string(path);
  req.headers = authHeaders(*p);
  req.timeout = callClientTimeout;
  req.maxBody = rawLimit;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (resp->status >= 200 && resp->status <= 299) return std::move(resp->body);
  return fail(fmt::format("{} {}: {}", statusLine(resp->status), path, std::string(trimSpace(resp->body))));
}

Result<bool> callWaiting(std::string_view path, Json* out, FailingSince& since) {
  auto st = call("GET", path, std::nullopt, out);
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

}  // namespace morvend
