// The one-call settings of a project: re-reading its file, permissions, the
// caching proxy and the run limit.
#include <charconv>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

// This prefix is shared by every failure message from these one-call settings.
constexpr std::string_view switchesPrefix = "morvend projects:";

// A whole decimal integer with an optional sign; nothing else may follow.
std::optional<int64_t> wholeInt(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  // After at most one sign, an empty rest or a second sign is refused: "", "-" and "+-7" all give
  // nullopt.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
  int64_t v = 0;
  // from_chars takes the minus sign itself but not the plus sign.
  std::string_view parse = s[0] == '+' ? s.substr(1) : s;
  auto [p, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), v);
  // Trailing text such as "6x" fails because p must reach the end; a value out of range fails
  // through ec.
  if (ec != std::errc() || p != parse.data() + parse.size()) return std::nullopt;
  return v;
}

}  // namespace

int projectsRefresh(Context& ctx, const std::string& name) {
  if (auto st = call(ctx, "POST", projectPath(name) + "/refresh", std::nullopt, nullptr); !st) {
    return failWith(ctx.io, switchesPrefix, st.error());
  }
  out(ctx, "refreshed\n");
  return 0;
}

int projectsPermit(Context& ctx, const std::string& name, const std::string& perm,
                   const std::string& onOff) {
  // Only the exact word "on" sends true; any other word, "yes" included, sends false.
  Json body = {{"on", onOff == "on"}};
  if (auto st =
          call(ctx, "PUT", projectPath(name) + "/permissions/" + pathEscape(perm), body, nullptr);
      !st) {
    return failWith(ctx.io, switchesPrefix, st.error());
  }
  outf(ctx, "%s: %s %s\n", name, perm, onOff);
  return 0;
}

int projectsProxy(Context& ctx, const std::string& name, const std::string& onOff) {
  Json body = {{"on", onOff == "on"}};
  if (auto st = call(ctx, "PUT", projectPath(name) + "/proxy", body, nullptr); !st) {
    return failWith(ctx.io, switchesPrefix, st.error());
  }
  outf(ctx, "%s: caching proxy %s (from the next run)\n", name, onOff);
  return 0;
}

int projectsRunLimit(Context& ctx, const std::string& name, const std::string& hours) {
  std::string_view word = hours;
  // One trailing 'h' is accepted, so "12h" means 12; "12hh" still fails.
  if (word.ends_with('h')) word.remove_suffix(1);
  auto n = wholeInt(word);
  if (!n) {
    return failWith(ctx.io, switchesPrefix,
                    Error::plain("hours: a number, 0 (morvend's default, 6) to 168"));
  }
  Json body = {{"hours", *n}};
  if (auto st = call(ctx, "PUT", projectPath(name) + "/run-hours", body, nullptr); !st) {
    return failWith(ctx.io, switchesPrefix, st.error());
  }
  // 0 selects the default-limit message; any other accepted number is echoed as hours.
  if (*n == 0) {
    outf(ctx, "%s: run limit back to morvend's default (6 h), from the next run\n", name);
  } else {
    outf(ctx, "%s: a run may take up to %d h, from the next run\n", name, *n);
  }
  return 0;
}

}  // namespace morvend
