/*
 * Fetches a run's record, results and detail from the portal. It prints them either as one JSON
 * object or as a per-scenario listing of steps, checks, time splits, benches and evidence, and can
 * also write a JUnit report. scenarioOrder gives the scenario order that both the listing and the
 * report follow. The exit code follows the run's status, except where a report cannot be written.
 */
#include <set>

#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/fold_space.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"
#include "runs/junit.hpp"
#include "runs/run_results.hpp"

namespace morvend {

namespace {

// A short byte figure in binary units: G with one decimal from 1 << 30 up, M from 1 << 20 up,
// whole K from 1024 up, plain bytes below that. E.g. 5 << 29 reads 2.5G and 999 reads 999.
std::string usageFigure(const std::optional<int64_t>& bytes) {
  if (!bytes) return "-";
  auto v = static_cast<double>(*bytes);
  if (*bytes >= int64_t{1} << 30) return goSprintf("%.1fG", v / (1 << 30));
  if (*bytes >= int64_t{1} << 20) return goSprintf("%.1fM", v / (1 << 20));
  if (*bytes >= 1024) return goSprintf("%.0fK", v / 1024);
  return goSprintf("%.0f", v);
}

// Keeps six of the run's fields and passes each results and detail array through toJson as
// decoded.
Json resultsJson(const RunResults& r) {
  Json run = {{"args", r.run.args},
              {"error", r.run.error},
              {"id", r.run.id},
              {"kind", r.run.kind},
              {"rerun_of", toJson(r.run.rerun_of)},
              {"status", r.run.status}};
  return Json{{"benches", toJson(r.results.benches)},    {"checks", toJson(r.results.checks)},
              {"evidence", toJson(r.detail.evidence)},   {"run", run},
              {"scenarios", toJson(r.detail.scenarios)}, {"steps", toJson(r.results.steps)},
              {"timing", toJson(r.detail.timing)}};
}

// Prints the first matching outcome only. A name without an outcome that contains ".retry" is
// described as a retry of the part before it, e.g. "boot.retry1" as a retry of "boot".
void printScenarioLine(Context& ctx, const RunResults& r, const std::string& name) {
  for (const auto& s : orEmpty(r.detail.scenarios)) {
    if (s.scenario != name) continue;
    std::string line = goSprintf("scenario %s: %s in %.0fs", name, s.result, s.took_s);
    if (!s.error.empty()) line += " (" + s.error + ")";
    out(ctx, line + "\n");
    return;
  }
  if (auto at = name.find(".retry"); at != std::string::npos) {
    outf(
        ctx,
        "scenario %s: retry of %s (experimental, not counted; its RETRY line in the output has the "
        "result)\n",
        name, name.substr(0, at));
    return;
  }
  outf(ctx, "scenario %s: no outcome yet\n", name);
}

// Example: parts a of 30s and b of 10s print "time 40s: a 30s (75%); b 10s (25%);".
void printTimeSplit(Context& ctx, const RunResults& r, const std::string& name) {
  if (!r.detail.timing) return;
  auto it = r.detail.timing->find(name);
  if (it == r.detail.timing->end() || it->second.empty()) return;
  double sum = 0;
  for (const auto& p : it->second) sum += p.seconds;
  std::string line = goSprintf("  time %.0fs:", sum);
  for (const auto& p : it->second) {
    // A split of zero seconds in all has no shares to speak of: 0 %, not NaN.
    double share = sum != 0 ? p.seconds / sum * 100 : 0;
    line += goSprintf(" %s %.0fs (%.0f%%);", p.part, p.seconds, share);
  }
  out(ctx, line + "\n");
}

// Checks are printed under the step they name. Checks with no step follow all the steps at the
// shallower indent.
void printScenario(Context& ctx, const RunResults& r, const std::string& id,
                   const std::string& name) {
  out(ctx, "\n");
  printScenarioLine(ctx, r, name);
  const auto& checks = orEmpty(r.results.checks);
  for (const auto& step : orEmpty(r.results.steps)) {
    if (step.scenario != name) continue;
    // A step without a result yet reads RUNNING.
    outf(ctx, "  step %-20s %-7s%s\n", step.name, step.result.value_or("RUNNING"), stepUsage(step));
    for (const auto& c : checks) {
      if (c.scenario == name && c.step == step.name) printCheck(ctx, "    ", c);
    }
  }
  for (const auto& c : checks) {
    if (c.scenario == name && c.step.empty()) printCheck(ctx, "  ", c);
  }
  printTimeSplit(ctx, r, name);
  for (const auto& b : orEmpty(r.results.benches)) {
    if (b.scenario == name) outf(ctx, "  bench %s = %s %s\n", b.name, goG(b.value), b.unit);
  }
  for (const auto& f : orEmpty(r.detail.evidence)) {
    if (f.scenario == name) {
      outf(ctx, "  evidence %s (%d bytes): morvend runs evidence %s %s %s\n", f.name, f.size, id,
           name, f.name);
    }
  }
}

}  // namespace

// Each name appears once, in first-seen order across outcomes, then steps, then checks, and empty
// names are dropped. A scenario that has steps but no outcome yet is still listed.
std::vector<std::string> scenarioOrder(const RunResults& r) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  auto add = [&](const std::string& n) {
    if (!n.empty() && seen.insert(n).second) names.push_back(n);
  };
  for (const auto& s : orEmpty(r.detail.scenarios)) add(s.scenario);
  for (const auto& s : orEmpty(r.results.steps)) add(s.scenario);
  for (const auto& c : orEmpty(r.results.checks)) add(c.scenario);
  return names;
}

// Makes three calls in order: the run, then its results, then its detail. The first failure ends
// the fetch, and nothing partial is returned.
Result<RunResults> fetchResults(Context& ctx, const std::string& id) {
  RunResults r;
  const std::string base = "/api/runs/" + id;
  if (auto st = callInto(ctx, "GET", base, std::nullopt, r.run); !st)
    return std::unexpected(st.error());
  if (auto st = callInto(ctx, "GET", base + "/results", std::nullopt, r.results); !st) {
    return std::unexpected(st.error());
  }
  if (auto st = callInto(ctx, "GET", base + "/detail", std::nullopt, r.detail); !st) {
    return std::unexpected(st.error());
  }
  return r;
}

std::string stepUsage(const resStep& step) {
  // Only disk_read and net_in decide whether the usage tail appears at all.
  if (!step.disk_read && !step.net_in) return "";
  return goSprintf(" disk r/w %s/%s, net in/out %s/%s", usageFigure(step.disk_read),
                   usageFigure(step.disk_write), usageFigure(step.net_in),
                   usageFigure(step.net_out));
}

void printCheck(Context& ctx, const std::string& indent, const resCheck& check) {
  std::string line = goSprintf("%s%-7s %s", indent, check.result, check.name);
  if (!check.reason.empty()) line += ": " + foldSpace(check.reason);
  if (check.duration_ms) line += goSprintf(" [%vms]", *check.duration_ms);
  out(ctx, line + "\n");
}

std::string scenarioDuration(double seconds) {
  return formatSeconds(wholeSeconds(seconds));
}

int runResults(Context& ctx, const std::string& id, bool json,
               const std::optional<std::string>& junit) {
  auto fetched = fetchResults(ctx, id);
  if (!fetched) return failWith(ctx.io, "morvend runs results:", fetched.error());
  const RunResults& r = *fetched;
  const int code = statusCode(r.run.status);
  // With the report going to stdout, nothing else is printed, so stdout holds only the XML. A
  // failed write fails the command.
  if (junit && *junit == "-") {
    if (auto st = writeJUnit(ctx, r, *junit); !st)
      return failWith(ctx.io, "morvend runs results:", st.error());
    return code;
  }
  if (json) {
    printJSON(ctx.io, resultsJson(r));
  } else {
    std::string head =
        goSprintf("run #%d %s %s: %s", r.run.id, r.run.kind, r.run.args, r.run.status);
    if (!r.run.error.empty()) head += " (" + r.run.error + ")";
    out(ctx, head + "\n");
    for (const auto& name : scenarioOrder(r)) printScenario(ctx, r, id, name);
  }
  // A report file is written after the listing. A failed write returns 1 even for a passing run,
  // replacing the status code.
  if (junit) {
    if (auto st = writeJUnit(ctx, r, *junit); !st) {
      errf(ctx, "morvend runs results: JUnit report %s: %s\n", *junit, st.error().text);
      return 1;
    }
  }
  return code;
}

}  // namespace morvend
