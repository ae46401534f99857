/*
 * Builds the authenticated requests sent to the portal and the runner, and words their non-2xx
 * answers as errors. newRequest joins base and path and adds the bearer header, plus the client
 * header when asked; portalRequest adds the time limit. Every error helper but rawCallError keeps
 * the status code with kind status; the call and put helpers prefer the portal's "error" text over
 * the raw body.
 */
#include "portal/request.hpp"
#include "cli/context.hpp"

#include "cli/go_printf.hpp"
#include "cli/json.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

Error withStatus(const HttpResponse& r, std::string text) {
  return Error{std::move(text), r.status, Error::Kind::status};
}

}  // namespace

std::string bearer(std::string_view token) {
  return "Bearer " + std::string(token);
}

HttpRequest newRequest(Context& ctx, std::string_view base, std::string_view token,
                       std::string_view method, std::string_view path, ClientHeader client) {
  HttpRequest req(ctx.env, std::string(method), std::string(base) + std::string(path));
  req.headers.push_back("Authorization: " + bearer(token));
  if (client == ClientHeader::send)
    req.headers.push_back("X-Morvend-Client: " + ctx.portal.clientKind);
  return req;
}

HttpRequest portalRequest(Context& ctx, const PortalAccess& p, std::string_view method,
                          std::string_view path, std::optional<Duration> limit) {
  HttpRequest req = newRequest(ctx, p.base, p.token, method, path, ClientHeader::send);
  // A limit the caller gives wins even when it is zero, which httpDo reads as no limit at all.
  req.timeout = limit.value_or(ctx.portal.callTimeout);
  return req;
}

std::string answerMessage(std::string_view body) {
  auto parsed = parseJson(body);
  if (parsed && parsed->is_object()) {
    const Json* e = detail::findKey(*parsed, "error");
    // An empty or non-string "error" falls back to the trimmed body, so the message is not blank
    // while the body holds text.
    if (e && e->is_string() && !e->get<std::string>().empty()) return e->get<std::string>();
  }
  return std::string(trimSpace(body));
}

Error callError(const HttpResponse& r, std::string_view path) {
  return withStatus(r, goSprintf("%s %s: %s", r.statusText(), path, answerMessage(r.body)));
}

Error rawCallError(const HttpResponse& r, std::string_view path) {
  return Error::plain(goSprintf("%s %s: %s", r.statusText(), path, trimSpace(r.body)));
}

Error putError(const HttpResponse& r) {
  return withStatus(r, goSprintf("%s: %s", r.statusText(), answerMessage(r.body)));
}

Error runnerError(const HttpResponse& r, std::string_view method, std::string_view path) {
  return withStatus(r, goSprintf("%s %s: %s %s", method, path, r.statusText(), trimSpace(r.body)));
}

Error runnerRawError(const HttpResponse& r) {
  return withStatus(r, goSprintf("%s: %s", r.statusText(), trimSpace(r.body)));
}

}  // namespace morvend
