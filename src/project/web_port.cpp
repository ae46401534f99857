/*
 * Splits an entry into an optional name before the first '=', a scheme of http or https before the
 * first ':' after it, and a decimal port from 1 to 65535; either failure quotes the entry without
 * its name.
 */
#include "project/web_port.hpp"

#include <charconv>

#include "cli/gofmt.hpp"

namespace morvend::project {

Result<WebPort> parseWebPort(std::string_view s) {
  WebPort w;
  std::string_view rest = s;
  if (auto eq = s.find('='); eq != std::string_view::npos) {
    w.name = std::string(s.substr(0, eq));
    rest = s.substr(eq + 1);
  }
  auto colon = rest.find(':');
  std::string_view scheme = colon == std::string_view::npos ? rest : rest.substr(0, colon);
  if (colon == std::string_view::npos || (scheme != "http" && scheme != "https")) {
    return fail("web port " + goQuote(rest) + ": use [name=]http:port or [name=]https:port");
  }
  std::string_view digits = rest.substr(colon + 1);
  // A sign is allowed as the usual integer reading allows it; the range test
  // refuses what it gives.
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  long long port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The port must fill the rest exactly: "http:80x" stops early and "http:" is empty, so both are
  // unread, and a number too long for long long is unread as well.
  bool read = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
  if (negative) port = -port;
  if (!read || port < 1 || port > 65535)
    return fail("web port " + goQuote(rest) + ": port 1 to 65535");
  w.https = scheme == "https";
  w.port = static_cast<int>(port);
  return w;
}

}  // namespace morvend::project
