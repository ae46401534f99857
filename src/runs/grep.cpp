/*
 * Implements `runs grep`: it strips the flags, sends the expression and the options as a query to
 * the portal's grep endpoint, and prints the matches in the layout of line-search tools, or the
 * raw answer with --json. The exit is 2 for bad usage, 0 when something matched and 1 when nothing
 * did.
 */
#include <map>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

struct grepMatch {
  std::string source;
  int64_t line = 0;
  std::string text;
  std::vector<std::string> before;
  std::vector<std::string> after;
  static constexpr auto fields() {
    return std::tuple{field("source", &grepMatch::source), field("line", &grepMatch::line),
                      field("text", &grepMatch::text), field("before", &grepMatch::before),
                      field("after", &grepMatch::after)};
  }
};

struct grepAnswer {
  std::vector<grepMatch> matches;
  bool truncated = false;
  static constexpr auto fields() {
    return std::tuple{field("matches", &grepAnswer::matches),
                      field("truncated", &grepAnswer::truncated)};
  }
};

// As line-search tools print: "src:10: text" for a match, "src:9- text" for
// its context, "--" between matches that have context.
void printMatches(Context& ctx, const std::vector<grepMatch>& matches) {
  for (size_t i = 0; i < matches.size(); ++i) {
    const auto& m = matches[i];
    if (i > 0 && (!m.before.empty() || !m.after.empty())) out(ctx, "--\n");
    auto b = static_cast<int64_t>(m.before.size());
    for (int64_t k = 0; k < b; ++k) outf(ctx, "%s:%d- %s\n", m.source, m.line - b + k, m.before[k]);
    outf(ctx, "%s:%d: %s\n", m.source, m.line, m.text);
    for (size_t k = 0; k < m.after.size(); ++k) {
      outf(ctx, "%s:%d- %s\n", m.source, m.line + 1 + static_cast<int64_t>(k), m.after[k]);
    }
  }
}

}  // namespace

int runsGrep(Context& ctx, const Words& words) {
  auto [json, w1] = hasFlag(words, "--json");
  auto [evidence, w2] = hasFlag(w1, "--evidence");
  auto [scenario, w3] = flag(w2, "--scenario");
  auto [context, w4] = flag(w3, "-C");
  // Once the flags are removed, exactly two words must remain: the run id and the expression.
  if (w4.size() != 2) {
    err(ctx,
        "usage: morvend runs grep <id> <regexp> [--scenario s] [-C n] [--evidence] [--json]\n");
    return 2;
  }
  // Only the options that were given go into the query; -C is passed on as typed, with no check
  // here.
  std::map<std::string, std::string> query = {{"re", w4[1]}};
  if (!context.empty()) query["context"] = context;
  if (evidence) query["evidence"] = "1";
  if (!scenario.empty()) query["scenario"] = scenario;

  auto answer =
      getAnswer(ctx, "/api/runs/" + pathEscape(w4[0]) + "/grep?" + encodeQuery(query), json);
  if (!answer) return failWith(ctx.io, "morvend runs grep:", answer.error());
  if (json) return 0;
  grepAnswer found;
  (void)decodeJson(*answer, found);  // what does not decode stays empty
  printMatches(ctx, found.matches);
  if (found.truncated)
    err(ctx, "(only the first 300 matches: narrow the expression or add --scenario)\n");
  // As with line-search tools, no match exits 1; an answer cut off at its limit still exits 0 when
  // it has matches.
  return found.matches.empty() ? 1 : 0;
}

}  // namespace morvend
