// How the scenarios of a project fit its test quota, as the portal works it
// out: the `projects fit` report and the warning of `runs start`.
#include <algorithm>

#include "admin/projects.hpp"
#include "cli/escape.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "cli/read_file.hpp"
#include "cli/text.hpp"
#include "portal/call_text.hpp"

namespace morvend {

namespace {

// One quota as the portal reports it; a field of 0 prints as "no limit" through limitPart.
struct fitLimit {
  std::string label;
  int64_t vms = 0;
  int64_t cores = 0;
  int64_t ram_gb = 0;
  int64_t disk_gb = 0;
  static constexpr auto fields() {
    return std::tuple{field("label", &fitLimit::label), field("vms", &fitLimit::vms),
                      field("cores", &fitLimit::cores), field("ram_gb", &fitLimit::ram_gb),
                      field("disk_gb", &fitLimit::disk_gb)};
  }
};

// at_once of 0 means the scenario never fits, a negative value means no limit binds, and a
// positive value is how many fit side by side, with binding naming the limit. ram_mb is shown in
// GB through gb.
struct fitScenario {
  std::string scenario;
  std::vector<std::string> vms;
  int64_t vm_count = 0;
  int64_t cores = 0;
  int64_t ram_mb = 0;
  int64_t disk_gb = 0;
  bool manual = false;
  int64_t at_once = 0;
  std::string binding;
  bool unknown_template = false;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &fitScenario::scenario),   field("vms", &fitScenario::vms),
                      field("vm_count", &fitScenario::vm_count),   field("cores", &fitScenario::cores),
                      field("ram_mb", &fitScenario::ram_mb),       field("disk_gb", &fitScenario::disk_gb),
                      field("manual", &fitScenario::manual),       field("at_once", &fitScenario::at_once),
                      field("binding", &fitScenario::binding),
                      field("unknown_template", &fitScenario::unknown_template)};
  }
};

struct apiFit {
  std::string project;
  int64_t parallel = 0;
  std::vector<fitLimit> limits;
  std::vector<fitScenario> scenarios;
  static constexpr auto fields() {
    return std::tuple{field("project", &apiFit::project), field("parallel", &apiFit::parallel),
                      field("limits", &apiFit::limits), field("scenarios", &apiFit::scenarios)};
  }
};

// raw keeps the portal's text unchanged, so --json can print exactly what came back.
struct fetchedFit {
  apiFit fit;
  std::string raw;
};

// Scenarios that share all seven share a line of the report.
using key = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, std::string, bool>;

// The name and the VM list are left out, so scenarios that differ only in those share one report
// line.
key keyOf(const fitScenario& s) {
  return {s.vm_count, s.cores, s.ram_mb, s.disk_gb, s.at_once, s.binding, s.unknown_template};
}

// With a file, its text is POSTed under "yaml" and the portal works out the fit for it; without
// one, the project's stored fit is fetched. A read, call or decode error is returned as it is.
Result<fetchedFit> getFit(const std::string& project, const std::string& file) {
  const std::string path = "/api/projects/" + pathEscape(project) + "/fit";
  Result<std::string> raw;
  if (!file.empty()) {
    // The file goes as it is: the portal reads it, not this program.
    auto text = readWholeFile(file);
    if (!text) return std::unexpected(text.error());
    raw = callText("POST", path, Json{{"yaml", *text}});
  } else {
    raw = callText("GET", path, std::nullopt);
  }
  if (!raw) return std::unexpected(raw.error());
  // raw is moved into got before decoding, and the decode reads that copy.
  fetchedFit got{{}, std::move(*raw)};
  if (auto st = decodeJsonText(got.raw, got.fit); !st) return std::unexpected(st.error());
  return got;
}

std::string limitPart(const char* name, int64_t value, const char* unit) {
  if (value == 0) return fmt::sprintf("%s no limit", name);
  return fmt::sprintf("%s %d%s", name, value, unit);
}

std::string fitText(const fitScenario& s) {
  if (s.at_once == 0) return "NEVER FITS (" + s.binding + "): the run fails it at once";
  if (s.at_once < 0) return "no limit binds";
  return fmt::sprintf("%d at once (%s)", s.at_once, s.binding);
}

// Groups keep the order in which their keys first appear, found by linear search. Five scenarios a
// to e sharing one key print as "5 scenarios (a, b, c, ...)".
void printGroups(const std::vector<fitScenario>& scenarios) {
  std::vector<std::pair<key, std::vector<const fitScenario*>>> groups;
  for (const auto& s : scenarios) {
    key k = keyOf(s);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == k; });
    if (it == groups.end()) {
      groups.push_back({k, {&s}});
    } else {
      it->second.push_back(&s);
    }
  }
  for (const auto& [k, members] : groups) {
    // The first member speaks for its group, because all members share every value the line shows.
    const fitScenario& s = *members.front();
    std::string names = s.scenario;
    if (members.size() > 1) {
      std::vector<std::string> first;
      for (size_t i = 0; i < members.size() && i < 3; ++i) first.push_back(members[i]->scenario);
      names = fmt::sprintf("%d scenarios (%s, ...)", members.size(), join(first, ", "));
    }
    outf("%s: %d VM(s) with the gateway, %d cores, %.1f GB RAM, %d GB disk: %s%s\n", names, s.vm_count, s.cores,
         gb(static_cast<double>(s.ram_mb)), s.disk_gb, fitText(s),
         s.unknown_template ? " (a template not in the lab yet: its own size not counted)" : "");
  }
}

// With no prefixes, manual scenarios count only when full is set. With prefixes, the manual flag
// is ignored and any scenario whose name starts with one of them counts.
bool selected(const fitScenario& s, const std::vector<std::string>& prefixes, bool full) {
  if (prefixes.empty()) return !s.manual || full;
  for (const auto& p : prefixes) {
    if (s.scenario.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

// Exits 2 on bad usage, and 1 when any scenario never fits. --json prints the raw answer and
// returns 0 even then.
int projectsFit(const Words& words) {
  auto [r1, json] = hasFlag(words, "--json");
  auto [file, rest] = flag(r1, "--file");
  if (rest.size() != 1) {
    err("usage: morvend projects fit <project> [--file morvend.yaml] [--json]\n");
    return 2;
  }
  auto got = getFit(rest[0], file);
  if (!got) return failWith("morvend projects fit:", got.error());
  if (json) {
    out(got->raw + "\n");
    return 0;
  }
  const apiFit& fit = got->fit;
  for (const auto& l : fit.limits) {
    outf("test quota, %s: %s, %s, %s, %s\n", l.label, limitPart("VMs", l.vms, ""), limitPart("cores", l.cores, ""),
         limitPart("RAM", l.ram_gb, " GB"), limitPart("disk", l.disk_gb, " GB"));
  }
  outf("parallel: %d (scenarios of one run at once, if the quota and the lab have room)\n", fit.parallel);
  printGroups(fit.scenarios);
  bool never = std::any_of(fit.scenarios.begin(), fit.scenarios.end(), [](const auto& s) { return s.at_once == 0; });
  if (!never) return 0;
  out("make the scenarios that never fit smaller (fewer or smaller VMs, fewer cores:) or ask your organization's "
      "admins for more quota\n");
  return 1;
}

// A failed fetch prints nothing, so the warning never stops the caller. In only, "a*,,b" gives the
// prefixes "a" and "b": empty pieces are skipped and one trailing "*" is removed.
void printFit(const std::string& project, const std::string& only, bool full) {
  auto got = getFit(project, "");
  if (!got) return;
  std::vector<std::string> prefixes;
  for (auto piece : split(only, ',')) {
    if (piece.empty()) continue;
    if (piece.ends_with('*')) piece.pop_back();
    prefixes.push_back(piece);
  }
  for (const auto& s : got->fit.scenarios) {
    // Only scenarios that never fit and that the run would include are warned about.
    if (s.at_once != 0 || !selected(s, prefixes, full)) continue;
    errf("morvend: scenario %s needs %d cores, %.1f GB RAM, %d VM(s): more than the whole quota (%s); it fails at "
         "once (morvend projects fit %s)\n",
         s.scenario, s.cores, gb(static_cast<double>(s.ram_mb)), s.vm_count, s.binding, project);
  }
}

}  // namespace morvend
