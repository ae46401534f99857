#include <cctype>
#include <set>

#include <fmt/format.h>

#include "cli/duration.hpp"
#include "cli/gofmt.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/follow.hpp"

namespace morvend {

namespace {

// Every run of white space as one blank, none at either end.
std::string foldSpace(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::string usageFigure(const std::optional<int64_t>& bytes) {
  if (!bytes) return "-";
  auto v = static_cast<double>(*bytes);
  if (*bytes >= int64_t{1} << 30) return fmt::sprintf("%.1fG", v / (1 << 30));
  if (*bytes >= int64_t{1} << 20) return fmt::sprintf("%.1fM", v / (1 << 20));
  if (*bytes >= 1024) return fmt::sprintf("%.0fK", v / 1024);
  return fmt::sprintf("%.0f", v);
}

template <class T>
const std::vector<T>& orEmpty(const std::optional<std::vector<T>>& v) {
  static const std::vector<T> none;
  return v ? *v : none;
}

struct Results {
  apiRun run;
  resultsAnswer results;
  detailAnswer detail;
};

Json resultsJson(const Results& r) {
  Json run = {{"args", r.run.args},
              {"error", r.run.error},
              {"id", r.run.id},
              {"kind", r.run.kind},
              {"rerun_of", toJson(r.run.rerun_of)},
              {"status", r.run.status}};
  return Json{{"benches", toJson(r.results.benches)},   {"checks", toJson(r.results.checks)},
              {"evidence", toJson(r.detail.evidence)},  {"run", run},
              {"scenarios", toJson(r.detail.scenarios)}, {"steps", toJson(r.results.steps)},
              {"timing", toJson(r.detail.timing)}};
}

// Scenarios of the detail answer first, then those that only steps or checks
// name, each once.
std::vector<std::string> scenarioOrder(const Results& r) {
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

void printScenarioLine(const Results& r, const std::string& name) {
  for (const auto& s : orEmpty(r.detail.scenarios)) {
    if (s.scenario != name) continue;
    std::string line = fmt::sprintf("scenario %s: %s in %.0fs", name, s.result, s.took_s);
    if (!s.error.empty()) line += " (" + s.error + ")";
    out(line + "\n");
    return;
  }
  if (auto at = name.find(".retry"); at != std::string::npos) {
    outf("scenario %s: retry of %s (experimental, not counted; its RETRY line in the output has the result)\n",
         name, name.substr(0, at));
    return;
  }
  outf("scenario %s: no outcome yet\n", name);
}

void printTimeSplit(const Results& r, const std::string& name) {
  if (!r.detail.timing) return;
  auto it = r.detail.timing->find(name);
  if (it == r.detail.timing->end() || it->second.empty()) return;
  double sum = 0;
  for (const auto& p : it->second) sum += p.seconds;
  std::string line = fmt::sprintf("  time %.0fs:", sum);
  for (const auto& p : it->second) {
    // A split of zero seconds in all has no shares to speak of: 0 %, not NaN.
    double share = sum != 0 ? p.seconds / sum * 100 : 0;
    line += fmt::sprintf(" %s %.0fs (%.0f%%);", p.part, p.seconds, share);
  }
  out(line + "\n");
}

void printScenario(const Results& r, const std::string& id, const std::string& name) {
  out("\n");
  printScenarioLine(r, name);
  const auto& checks = orEmpty(r.results.checks);
  for (const auto& step : orEmpty(r.results.steps)) {
    if (step.scenario != name) continue;
    outf("  step %-20s %-7s%s\n", step.name, step.result.value_or("RUNNING"), stepUsage(step));
    for (const auto& c : checks) {
      if (c.scenario == name && c.step == step.name) printCheck("    ", c);
    }
  }
  for (const auto& c : checks) {
    if (c.scenario == name && c.step.empty()) printCheck("  ", c);
  }
  printTimeSplit(r, name);
  for (const auto& b : orEmpty(r.results.benches)) {
    if (b.scenario == name) outf("  bench %s = %s %s\n", b.name, goG(b.value), b.unit);
  }
  for (const auto& f : orEmpty(r.detail.evidence)) {
    if (f.scenario == name) {
      outf("  evidence %s (%d bytes): morvend runs evidence %s %s %s\n", f.name, f.size, id, name, f.name);
    }
  }
}

}  // namespace

std::string stepUsage(const resStep& step) {
  if (!step.disk_read && !step.net_in) return "";
  return fmt::format(" disk r/w {}/{}, net in/out {}/{}", usageFigure(step.disk_read),
                     usageFigure(step.disk_write), usageFigure(step.net_in), usageFigure(step.net_out));
}

void printCheck(const std::string& indent, const resCheck& check) {
  std::string line = goSprintf("%s%-7s %s", indent, check.result, check.name);
  if (!check.reason.empty()) line += ": " + foldSpace(check.reason);
  if (check.duration_ms) line += fmt::format(" [{}ms]", *check.duration_ms);
  out(line + "\n");
}

std::string scenarioDuration(double seconds) {
  return formatSeconds(static_cast<long long>(seconds));
}

int runResults(const std::string& id, bool json) {
  Results r;
  const std::string base = "/api/runs/" + id;
  if (auto st = callInto("GET", base, std::nullopt, r.run); !st) {
    return failWith("morvend runs results:", st.error());
  }
  if (auto st = callInto("GET", base + "/results", std::nullopt, r.results); !st) {
    return failWith("morvend runs results:", st.error());
  }
  if (auto st = callInto("GET", base + "/detail", std::nullopt, r.detail); !st) {
    return failWith("morvend runs results:", st.error());
  }
  if (json) {
    printJSON(resultsJson(r));
    return statusCode(r.run.status);
  }
  std::string head = fmt::format("run #{} {} {}: {}", r.run.id, r.run.kind, r.run.args, r.run.status);
  if (!r.run.error.empty()) head += " (" + r.run.error + ")";
  out(head + "\n");
  for (const auto& name : scenarioOrder(r)) printScenario(r, id, name);
  return statusCode(r.run.status);
}

}  // namespace morvend
