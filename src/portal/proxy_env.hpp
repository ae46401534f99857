#pragma once
// The proxy a connection goes through, chosen from the environment by the
// rules the curl tool applies. Every connection of ours, the HTTP requests
// and the console's own, takes its way out from here.
#include <optional>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"

namespace morvend {

// For a request over scheme ("http" or "https") to host: none when no_proxy
// (else NO_PROXY) names the host; otherwise <scheme>_proxy (https also
// HTTPS_PROXY; never HTTP_PROXY, which a web server's CGI would set from a
// request header), then all_proxy, then ALL_PROXY. The first variable that
// is set decides, and an empty one means no proxy.
std::optional<std::string> proxyFromEnvironment(const Environment& env, std::string_view scheme,
                                                std::string_view host);

// The same for a request's URL (its scheme and host); none when the URL has
// no host.
std::optional<std::string> proxyForUrl(const Environment& env, std::string_view url);

// Whether a no_proxy list (names and addresses separated by commas or
// blanks) names the host: "*" names every host; "example.com" and
// ".example.com" name it and its sub-domains; "10.0.0.0/8" and
// "fd00::/8" name the addresses in them.
bool noProxyNames(std::string_view list, std::string_view host);

struct ProxyUrl {
  std::string scheme;          // http, https, socks5 ...; http when the text has none
  std::string host;            // without brackets
  std::string port;            // 1080 when the text has none (443 for https), as in curl
  std::string user, password;  // from user:password@, percent-decoded

  // host:port, brackets around an IPv6 address: for messages (never the password).
  std::string where() const;
};

Result<ProxyUrl> parseProxyUrl(std::string_view text);

}  // namespace morvend
