// The head of a file's answer without its body: what the portal says the
// file is, so a local copy can be checked against it before fetching again.
#include <cstdlib>

#include "cli/context.hpp"
#include "portal/download.hpp"
#include "portal/transport.hpp"

namespace morvend {

Result<dlAnnounced> dlAnnounce(Context& ctx, const std::string& url, const std::string& token,
                               Duration limit) {
  HttpRequest req = dlRequest(ctx, url, token);
  req.headers.emplace_back("Range: bytes=0-0");
  req.stall = limit;
  dlAnnounced said;
  std::optional<Error> refused;
  req.onHead = [&](const HttpResponse& h) {
    if (h.status == 200 || h.status == 206 || h.status == 416) {
      said.sha256 = h.header("X-Morvend-SHA256");
      if (auto cr = contentRange(h.header("Content-Range"))) {
        said.size = cr->size;
      } else if (h.status == 200 && !h.header("Content-Length").empty()) {
        said.size = std::atoll(h.header("Content-Length").c_str());
      }
    } else {
      refused = Error::plain(h.statusText());
    }
  };
  // The head says it all: the body (the first byte, or all of it from a
  // portal that ignores ranges) is not read.
  req.sink = [](std::string_view) { return false; };
  auto resp = httpDo(req);
  if (!resp) return std::unexpected(resp.error());
  if (refused) return std::unexpected(*refused);
  return said;
}

}  // namespace morvend
