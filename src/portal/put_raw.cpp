#include "portal/put_raw.hpp"

#include "portal/client.hpp"
#include "portal/request.hpp"

namespace morvend {

Status putRaw(std::string_view path, std::string_view bytes) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req = newRequest(p->base, p->token, "PUT", path, ClientHeader::omit);
  req.headers.emplace_back("Content-Type: application/octet-stream");
  req.body = std::string(bytes);
  req.timeout = callClientTimeout;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (succeeded(*resp)) return {};
  return std::unexpected(putError(*resp));
}

}  // namespace morvend
