/*
 * Sends raw bytes with PUT to a path on the portal that portal(ctx) yields, using its token and
 * the call timeout. A successful answer gives an empty status; any other answer gives the error
 * built by putError.
 */
#include "portal/put_raw.hpp"
#include "cli/context.hpp"

#include "portal/client.hpp"
#include "portal/request.hpp"

namespace morvend {

Status putRaw(Context& ctx, std::string_view path, std::string_view bytes) {
  auto p = portal(ctx);
  if (!p) return std::unexpected(p.error());
  HttpRequest req = newRequest(ctx, p->base, p->token, "PUT", path, ClientHeader::omit);
  req.headers.emplace_back("Content-Type: application/octet-stream");
  req.body = std::string(bytes);
  req.timeout = ctx.portal.callTimeout;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (succeeded(*resp)) return {};
  return std::unexpected(putError(*resp));
}

}  // namespace morvend
