/*
 * Chooses the proxy for a connection from environment variables and parses a proxy address into
 * its parts. A host is first checked against the no_proxy list, which matches names by domain
 * suffix and IPv4 or IPv6 addresses by prefix. The scheme's variable, then all_proxy, is then
 * looked up.
 */
#include "portal/proxy_env.hpp"

#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "cli/text.hpp"

namespace morvend {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Whether the first `bits` bits of two addresses agree (0 bits: all of them).
bool samePrefix(const unsigned char* a, const unsigned char* b, size_t len, unsigned bits) {
  // Example: with bits 12, the first byte must match whole and the second under mask 0xf0. More
  // bits than the address holds never match.
  if (bits == 0) bits = static_cast<unsigned>(len * 8);
  if (bits > len * 8) return false;
  size_t whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  unsigned rest = bits % 8;
  if (rest == 0) return true;
  auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

bool addressIn(int family, std::string_view host, std::string_view entry) {
  std::string net(entry);
  unsigned bits = 0;
  if (auto slash = net.find('/'); slash != std::string::npos) {
    bits = static_cast<unsigned>(std::atoi(net.c_str() + slash + 1));
    net.resize(slash);
  }
  std::array<unsigned char, 16> a{}, b{};
  // Both addresses must be of the host's family, so an IPv4 entry never names an IPv6 host.
  if (inet_pton(family, std::string(host).c_str(), a.data()) != 1) return false;
  if (inet_pton(family, net.c_str(), b.data()) != 1) return false;
  return samePrefix(a.data(), b.data(), family == AF_INET ? 4 : 16, bits);
}

// ".example.com" and "example.com" both name "a.example.com": the character before the suffix must
// be a dot, so "badexample.com" is not named. Case is ignored.
bool nameIn(std::string_view host, std::string_view entry) {
  if (entry.ends_with('.')) entry.remove_suffix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (entry.size() == host.size()) return equalFold(entry, host);
  return entry.size() < host.size() && host[host.size() - entry.size() - 1] == '.' &&
         equalFold(entry, host.substr(host.size() - entry.size()));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a percent sign followed by two hex digits is decoded. Anything else, such as "%zz" or a
    // percent near the end, is kept as written.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      r += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

bool noProxyNames(std::string_view list, std::string_view host) {
  if (list.empty()) return false;
  if (list == "*") return true;
  // The brackets come off so "[::1]" is recognised as an IPv6 address.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  unsigned char probe[16];
  std::string h(host);
  int family = inet_pton(AF_INET, h.c_str(), probe) == 1    ? AF_INET
               : inet_pton(AF_INET6, h.c_str(), probe) == 1 ? AF_INET6
                                                            : 0;
  if (family == 0 && host.ends_with('.')) host.remove_suffix(1);
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ',')) ++i;
    size_t start = i;
    while (i < list.size() && list[i] != ' ' && list[i] != '\t' && list[i] != ',') ++i;
    std::string_view entry = list.substr(start, i - start);
    // Runs of separators, such as ", ", leave empty entries, which are skipped.
    if (entry.empty()) continue;
    if (family == 0 ? nameIn(host, entry) : addressIn(family, host, entry)) return true;
  }
  return false;
}

std::optional<std::string> proxyFromEnvironment(const Environment& vars, std::string_view scheme,
                                                std::string_view host) {
  auto env = [&vars](const std::string& name) { return vars.find(name); };
  // The lowercase no_proxy is read first, so when it is set, NO_PROXY is never looked at.
  auto noProxy = env("no_proxy");
  if (!noProxy) noProxy = env("NO_PROXY");
  if (noProxy && noProxyNames(*noProxy, host)) return std::nullopt;
  std::string name = lower(scheme) + "_proxy";
  auto proxy = env(name);
  // Only names other than http_proxy get an uppercase try, so HTTPS_PROXY is read but HTTP_PROXY
  // is not.
  if (!proxy && name != "http_proxy") {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    proxy = env(upper);
  }
  if (!proxy) proxy = env("all_proxy");
  if (!proxy) proxy = env("ALL_PROXY");
  // A variable that is set decides even when empty: an empty http_proxy means no proxy and
  // all_proxy is not consulted.
  if (!proxy || proxy->empty()) return std::nullopt;
  return proxy;
}

std::optional<std::string> proxyForUrl(const Environment& env, std::string_view url) {
  // The request's address is read as a proxy's is: a scheme, a host in
  // brackets or not, whatever follows.
  auto u = parseProxyUrl(url);
  if (!u) return std::nullopt;
  return proxyFromEnvironment(env, u->scheme, u->host);
}

std::string ProxyUrl::where() const {
  // A colon can stay in the host only when it is an IPv6 address, which needs brackets before the
  // port.
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

Result<ProxyUrl> parseProxyUrl(std::string_view text) {
  ProxyUrl u;
  std::string_view rest = text;
  if (auto sep = rest.find("://"); sep != std::string_view::npos) {
    u.scheme = lower(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
  } else {
    u.scheme = "http";
  }
  // Path, query and fragment are cut off before the user info and port are looked for.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user info, and the first colon in it splits user from password. The
  // password may therefore hold a colon.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view info = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    auto colon = info.find(':');
    u.user = percentDecoded(info.substr(0, colon));
    if (colon != std::string_view::npos) u.password = percentDecoded(info.substr(colon + 1));
  }
  std::string_view host = rest, port;
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return fail("proxy address: no closing ] in the host");
    host = rest.substr(1, close - 1);
    if (rest.size() > close + 1 && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    // "proxy:3128" gives host "proxy" and port "3128".
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return fail("proxy address: no host");
  u.host = std::string(host);
  u.port = port.empty() ? (u.scheme == "https" ? "443" : "1080") : std::string(port);
  return u;
}

}  // namespace morvend
