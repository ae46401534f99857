#include "portal/call_text.hpp"

#include <fmt/format.h>

#include "cli/text.hpp"
#include "portal/newer.hpp"
#include "portal/transport.hpp"

namespace morvend {

namespace {

// The portal's message of a failed answer: its JSON "error", else the body.
std::string answerMessage(const std::string& body) {
  auto parsed = parseJson(body);
  if (parsed && parsed->is_object()) {
    // Keys match without regard to case, as in every answer we decode.
    const Json* e = detail::findKey(*parsed, "error");
    if (e && e->is_string() && !e->get<std::string>().empty()) return e->get<std::string>();
  }
  return std::string(trimSpace(body));
}

}  // namespace

HttpRequest portalRequest(const PortalAccess& p, std::string_view method, std::string_view path,
                          Duration limit) {
  HttpRequest req;
  req.method = std::string(method);
  req.url = p.base + std::string(path);
  req.headers = authHeaders(p);
  req.timeout = limit;
  return req;
}

Result<std::string> callText(std::string_view method, std::string_view path, const std::optional<Json>& body,
                             Duration limit) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req = portalRequest(*p, method, path, limit);
  req.headers.push_back("Content-Type: application/json");
  if (body) req.body = writeJson(sortKeys(*body));
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  noteNewer(resp->header("X-Morvend-Version"));
  if (resp->status >= 200 && resp->status <= 299) return std::move(resp->body);
  return std::unexpected(Error{fmt::format("{} {}: {}", resp->statusText(), path, answerMessage(resp->body)),
                               resp->status, Error::Kind::status});
}

}  // namespace morvend
