#include "portal/put_raw.hpp"

#include <fmt/format.h>

#include "cli/json.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "portal/transport.hpp"

namespace morvend {

Status putRaw(std::string_view path, std::string_view bytes) {
  auto p = portal();
  if (!p) return std::unexpected(p.error());
  HttpRequest req;
  req.method = "PUT";
  req.url = p->base + std::string(path);
  req.headers = {"Authorization: Bearer " + p->token, "Content-Type: application/octet-stream"};
  req.body = std::string(bytes);
  req.timeout = callClientTimeout;
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (resp->status >= 200 && resp->status <= 299) return {};
  std::string message(trimSpace(resp->body));
  auto parsed = parseJson(resp->body);
  if (parsed && parsed->is_object() && parsed->contains("error") && (*parsed)["error"].is_string()) {
    message = (*parsed)["error"].get<std::string>();
  }
  return std::unexpected(
      Error{fmt::format("{}: {}", statusLine(resp->status), message), resp->status, Error::Kind::status});
}

}  // namespace morvend
