// A held VM's web ports: what it offers, and a one-time link to one of them.
#include <charconv>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/cmd_runs.hpp"

namespace morvend {

namespace {

std::string consolePath(const std::string& id, const std::string& vm) {
  return "/api/runs/" + pathEscape(id) + "/consoles/" + pathEscape(vm);
}

struct portsAnswer {
  RawJson ports;  // passed through as the portal sent them
  std::string note;
  static constexpr auto fields() {
    return std::tuple{field("ports", &portsAnswer::ports), field("note", &portsAnswer::note)};
  }
};

struct webAnswer {
  std::string url;
  static constexpr auto fields() { return std::tuple{field("url", &webAnswer::url)}; }
};

// A decimal integer with at most one sign, as a port is written.
std::optional<int64_t> portNumber(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

int runsPorts(Context& ctx, const std::string& id, const std::string& vm) {
  portsAnswer a;
  if (auto st = callInto(ctx, "GET", consolePath(id, vm) + "/ports", std::nullopt, a); !st) {
    return failWith(ctx.io, "morvend runs ports:", st.error());
  }
  printJSON(ctx.io, toJson(a.ports));
  if (!a.note.empty()) errf(ctx, "note: %s\n", a.note);
  return 0;
}

int runsWeb(Context& ctx, const Words& words) {
  auto [https, rest] = hasFlag(words, "--https");
  if (rest.size() != 3) {
    err(ctx, "usage: morvend runs web <id> <vm> <port> [--https]\n");
    return 2;
  }
  auto port = portNumber(rest[2]);
  if (!port) {
    err(ctx, "morvend runs web: port: a number\n");
    return 2;
  }
  Json body = {{"https", https}, {"port", *port}};
  webAnswer a;
  if (auto st = callInto(ctx, "POST", consolePath(rest[0], rest[1]) + "/web", body, a); !st) {
    return failWith(ctx.io, "morvend runs web:", st.error());
  }
  outf(ctx, "%s\n", a.url);
  return 0;
}

}  // namespace morvend
