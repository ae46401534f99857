/*
 * Compares this program's version with the one the portal reports and prints, once per process,
 * that a newer one exists. Version text becomes a key of numbers: the dotted release, then the
 * count after its first dash. Two keys compare only when they are equally long. latestCLI reads
 * the newest version from the portal's /dl/VERSION.
 */
#include "portal/newer.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>

#include "cli/addresses.hpp"
#include "cli/context.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "portal/transport.hpp"

namespace morvend {

namespace {

std::optional<long long> readInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

// "v0.2.0-326-gf7b24cb" loses its v and splits into release "0.2.0" and rest "326-gf7b24cb",
// giving 0, 2, 0, 326. "1.2" gives 1, 2, 0, and a count that is no number becomes 0.
std::optional<std::vector<long long>> versionKey(std::string_view v) {
  v = trimSpace(v);
  if (v.starts_with("v")) v.remove_prefix(1);
  if (v.ends_with("-dirty")) v.remove_suffix(6);
  auto dash = v.find('-');
  std::string_view release = v.substr(0, dash);
  std::string_view rest = dash == std::string_view::npos ? "" : v.substr(dash + 1);
  std::vector<long long> key;
  size_t start = 0;
  while (true) {
    size_t dot = release.find('.', start);
    // An empty part, as in "1..2" or a trailing dot, is no number and spoils the whole key.
    auto n = readInt(release.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!n) return std::nullopt;
    key.push_back(*n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  long long count = 0;
  if (!rest.empty()) count = readInt(rest.substr(0, rest.find('-'))).value_or(0);
  key.push_back(count);
  return key;
}

bool olderThan(std::string_view a, std::string_view b) {
  auto ka = versionKey(a);
  auto kb = versionKey(b);
  // A key of 1, 2, 0 against one of 1, 2, 3, 0 does not compare and counts as not older.
  if (!ka || !kb || ka->size() != kb->size()) return false;
  for (size_t i = 0; i < ka->size(); ++i) {
    if ((*ka)[i] != (*kb)[i]) return (*ka)[i] < (*kb)[i];
  }
  return false;
}

void noteNewer(Context& ctx, std::string_view server) {
  // Portal calls of the MCP server's tools run on several threads; the
  // exchange lets exactly one of them print.
  static std::atomic<bool> printed = false;
  bool quiet = !ctx.env.get("MORVEND_NO_UPDATE_NOTE").empty();
  // The plain load skips the exchange once printing is done. The exchange still decides the race
  // between threads that all passed the load.
  if (server.empty() || quiet || printed.load() || !olderThan(Version, server)) return;
  if (printed.exchange(true)) return;
  errf(ctx,
       "morvend: a newer CLI is out: %s (this one is %s); download it from %s (see %s, Install)\n",
       server, Version, downloadAddress, manualAddress);
}

std::string latestCLI(Context& ctx) {
  HttpRequest req(ctx.env, "GET", ctx.portal.base + "/dl/VERSION");
  req.timeout = std::chrono::seconds(10);
  // The answer is capped at 200 bytes because a version is expected. Any failure or status other
  // than 200 gives an empty string.
  req.maxBody = 200;
  auto resp = httpDo(req);
  if (!resp || resp->status != 200) return "";
  return std::string(trimSpace(resp->body));
}

}  // namespace morvend
