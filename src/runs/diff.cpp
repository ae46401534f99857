/*
 * Implements `morvend runs diff <from-id> <to-id>`: one portal call for the difference between two
 * runs, then either nothing more with --json or a decode into diffAnswer and plain lines. The
 * summary comes first, then one line per changed scenario, per changed check and per moved
 * benchmark, in the order the answer lists them.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

struct scenarioChange {
  std::string scenario;
  std::string was;
  std::string now;
  // Durations in seconds, printed through goG beside each status.
  double was_s = 0;
  double now_s = 0;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &scenarioChange::scenario),
                      field("was", &scenarioChange::was), field("now", &scenarioChange::now),
                      field("was_s", &scenarioChange::was_s),
                      field("now_s", &scenarioChange::now_s)};
  }
};

struct checkChange {
  std::string scenario;
  std::string name;
  std::string was;
  std::string now;
  // Appended after the check line only when non-empty.
  std::string reason;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &checkChange::scenario), field("name", &checkChange::name),
                      field("was", &checkChange::was), field("now", &checkChange::now),
                      field("reason", &checkChange::reason)};
  }
};

struct diffAnswer {
  std::string summary;
  std::vector<scenarioChange> scenarios;
  std::vector<checkChange> checks;
  std::vector<benchMove> benches_moved;
  static constexpr auto fields() {
    return std::tuple{
        field("summary", &diffAnswer::summary), field("scenarios", &diffAnswer::scenarios),
        field("checks", &diffAnswer::checks), field("benches_moved", &diffAnswer::benches_moved)};
  }
};

void printDiff(Context& ctx, const diffAnswer& d) {
  out(ctx, d.summary + "\n");
  for (const auto& s : d.scenarios) {
    // orDash shows an empty status as a dash, e.g. a scenario new in the second run.
    outf(ctx, "scenario %s: %s (%ss) -> %s (%ss)\n", s.scenario, orDash(s.was), goG(s.was_s),
         orDash(s.now), goG(s.now_s));
  }
  for (const auto& c : d.checks) {
    std::string line =
        goSprintf("check %s/%s: %s -> %s", c.scenario, c.name, orDash(c.was), orDash(c.now));
    if (!c.reason.empty()) line += ": " + c.reason;
    out(ctx, line + "\n");
  }
  for (const auto& b : d.benches_moved) {
    // change is a fraction: 0.25 prints as +25%, -0.1 as -10%; the + flag forces a sign on gains.
    outf(ctx, "bench %s/%s: %s -> %s %s (%+.0f%%)\n", b.scenario, b.name, goG(b.was), goG(b.now),
         b.unit, b.change * 100);
  }
}

}  // namespace

int runsDiff(Context& ctx, const Words& words) {
  auto [json, rest] = hasFlag(words, "--json");
  // hasFlag takes --json out from anywhere, so exactly two ids must remain.
  if (rest.size() != 2) {
    err(ctx, "usage: morvend runs diff <from-id> <to-id> [--json]\n");
    return 2;
  }
  // Each id is escaped so any slash in it stays inside one path segment.
  auto answer =
      getAnswer(ctx, "/api/runs/" + pathEscape(rest[0]) + "/diff/" + pathEscape(rest[1]), json);
  if (!answer) return failWith(ctx.io, "morvend runs diff:", answer.error());
  if (json) return 0;
  diffAnswer d;
  (void)decodeJson(*answer, d);  // what does not decode stays empty
  printDiff(ctx, d);
  return 0;  // a difference is no failure
}

}  // namespace morvend
