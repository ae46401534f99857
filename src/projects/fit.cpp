// `projects fit`: how the scenarios of a project fit its test quota, grouped
// by size.
#include <algorithm>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/fit.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

// Scenarios that share all seven share a line of the report.
using key = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, std::string, bool>;

key keyOf(const fitScenario& s) {
  return {s.vm_count, s.cores, s.ram_mb, s.disk_gb, s.at_once, s.binding, s.unknown_template};
}

// Zero means no limit: ("RAM", 0, " GB") gives "RAM no limit" and ("RAM", 24, " GB") gives "RAM 24
// GB".
std::string limitPart(const char* name, int64_t value, const char* unit) {
  if (value == 0) return goSprintf("%s no limit", name);
  return goSprintf("%s %d%s", name, value, unit);
}

// at_once is how many copies fit together: 0 never fits, a negative value means no limit binds,
// and 3 with binding "cores" gives "3 at once (cores)".
std::string fitText(const fitScenario& s) {
  if (s.at_once == 0) return "NEVER FITS (" + s.binding + "): the run fails it at once";
  if (s.at_once < 0) return "no limit binds";
  return goSprintf("%d at once (%s)", s.at_once, s.binding);
}

void printGroups(Context& ctx, const std::vector<fitScenario>& scenarios) {
  // Groups are kept in a vector that is searched linearly, so report lines come out in the order
  // in which each group's first scenario appears.
  std::vector<std::pair<key, std::vector<const fitScenario*>>> groups;
  for (const auto& s : scenarios) {
    key k = keyOf(s);
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == k; });
    if (it == groups.end()) {
      groups.push_back({k, {&s}});
    } else {
      it->second.push_back(&s);
    }
  }
  for (const auto& [k, members] : groups) {
    const fitScenario& s = *members.front();
    std::string names = s.scenario;
    // A group of five prints "5 scenarios (a, b, c, ...)", with at most the first three names
    // shown.
    if (members.size() > 1) {
      std::vector<std::string> first;
      for (size_t i = 0; i < members.size() && i < 3; ++i) first.push_back(members[i]->scenario);
      names = goSprintf("%d scenarios (%s, ...)", members.size(), join(first, ", "));
    }
    outf(ctx, "%s: %d VM(s) with the gateway, %d cores, %.1f GB RAM, %d GB disk: %s%s\n", names,
         s.vm_count, s.cores, gb(static_cast<double>(s.ram_mb)), s.disk_gb, fitText(s),
         s.unknown_template ? " (a template not in the lab yet: its own size not counted)" : "");
  }
}

}  // namespace

int projectsFit(Context& ctx, const Words& words) {
  auto [json, r1] = hasFlag(words, "--json");
  auto [file, rest] = flag(r1, "--file");
  // Only the project name may remain once --json and --file have been taken out.
  if (rest.size() != 1) {
    err(ctx, "usage: morvend projects fit <project> [--file morvend.yaml] [--json]\n");
    return 2;
  }
  auto got = getFit(ctx, rest[0], file);
  if (!got) return failWith(ctx.io, "morvend projects fit:", got.error());
  if (json) {
    // --json prints the portal's answer as it was received, not a re-encoding of the decoded fit.
    out(ctx, got->raw + "\n");
    return 0;
  }
  const apiFit& fit = got->fit;
  for (const auto& l : fit.limits) {
    outf(ctx, "test quota, %s: %s, %s, %s, %s\n", l.label, limitPart("VMs", l.vms, ""),
         limitPart("cores", l.cores, ""), limitPart("RAM", l.ram_gb, " GB"),
         limitPart("disk", l.disk_gb, " GB"));
  }
  outf(ctx, "parallel: %d (scenarios of one run at once, if the quota and the lab have room)\n",
       fit.parallel);
  printGroups(ctx, fit.scenarios);
  // The exit code is 1 only when some scenario can never fit; scenarios with no binding limit
  // count as fitting.
  bool never = std::any_of(fit.scenarios.begin(), fit.scenarios.end(),
                           [](const auto& s) { return s.at_once == 0; });
  if (!never) return 0;
  out(ctx,
      "make the scenarios that never fit smaller (fewer or smaller VMs, fewer cores:) or ask your "
      "organization's "
      "admins for more quota\n");
  return 1;
}

}  // namespace morvend
