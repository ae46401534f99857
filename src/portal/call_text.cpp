/*
 * Sends one JSON request to the portal and returns the 2xx body unparsed. Keys are sorted before
 * writing, so equal Json gives equal bytes.
 */
#include "portal/call_text.hpp"
#include "cli/context.hpp"

#include "portal/newer.hpp"
#include "portal/request.hpp"

namespace morvend {

Result<std::string> callText(Context& ctx, std::string_view method, std::string_view path,
                             const std::optional<Json>& body, std::optional<Duration> limit) {
  auto p = portal(ctx);
  if (!p) return std::unexpected(p.error());
  HttpRequest req = portalRequest(ctx, *p, method, path, limit);
  req.headers.emplace_back("Content-Type: application/json");
  if (body) req.body = writeJson(sortKeys(*body));
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  // Runs on every answer, failed or not, before the status is checked.
  noteNewer(ctx, resp->header("X-Morvend-Version"));
  if (succeeded(*resp)) return std::move(resp->body);
  return std::unexpected(callError(*resp, path));
}

}  // namespace morvend
