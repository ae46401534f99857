// A run's VMs and pauses, and the answer to a pause: one portal call or three
// and a printout each.
#include <algorithm>
#include <vector>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "runs/api_run.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/held_api.hpp"

namespace morvend {

namespace {

// The part of the detail answer the VM list needs; the scenarios listed are
// those that have an outcome.
struct vmsDetail {
  struct outcome {
    std::string scenario;
    static constexpr auto fields() { return std::tuple{field("scenario", &outcome::scenario)}; }
  };
  std::optional<std::vector<apiRunVM>> vms;
  std::vector<outcome> scenarios;
  static constexpr auto fields() {
    return std::tuple{field("vms", &vmsDetail::vms), field("scenarios", &vmsDetail::scenarios)};
  }
};

// Absent lists print as null, as the portal's own tools print them.
struct vmsOutput {
  std::optional<std::vector<apiConsole>> consoles;
  std::optional<std::vector<apiRunVM>> vms;
  static constexpr auto fields() {
    return std::tuple{field("consoles", &vmsOutput::consoles), field("vms", &vmsOutput::vms)};
  }
};

std::string vmState(const apiRun& run, const vmsDetail& detail, const apiRunVM& vm) {
  if (run.status != "running") return "gone";
  if (vm.scenario.empty()) return "live";
  bool ended = std::any_of(detail.scenarios.begin(), detail.scenarios.end(),
                           [&](const auto& s) { return s.scenario == vm.scenario; });
  return ended ? "gone" : "live";
}

}  // namespace

int runsVMs(Context& ctx, const std::string& id, bool json) {
  constexpr const char* prefix = "morvend runs vms:";
  apiRun run;
  if (auto st = callInto(ctx, "GET", "/api/runs/" + id, std::nullopt, run); !st)
    return failWith(ctx.io, prefix, st.error());
  vmsDetail detail;
  if (auto st = callInto(ctx, "GET", "/api/runs/" + id + "/detail", std::nullopt, detail); !st) {
    return failWith(ctx.io, prefix, st.error());
  }
  // A portal that answers null has no consoles to offer, as does one whose
  // call failed; both print as null, an empty list as [].
  vmsOutput shown{std::nullopt, detail.vms};
  if (!callInto(ctx, "GET", "/api/runs/" + id + "/consoles", std::nullopt, shown.consoles))
    shown.consoles.reset();
  if (json) {
    printJSON(ctx.io, toJson(shown));
    return 0;
  }
  outf(ctx, "%-12s %-30s %-9s %-7s %-6s %-15s %-9s %s\n", "SCENARIO", "NAME", "KIND", "HOST",
       "VMID", "ADDRESS", "LEASE", "STATE");
  for (const auto& vm : detail.vms.value_or(std::vector<apiRunVM>{})) {
    std::string lease = vm.lease_after_s ? goSprintf("%.0fs", *vm.lease_after_s) : "-";
    outf(ctx, "%-12s %-30s %-9s %-7s %-6d %-15s %-9s %s\n", orDash(vm.scenario), vm.name, vm.kind,
         vm.node, vm.vmid, orDash(vm.ip), lease, vmState(run, detail, vm));
  }
  return 0;
}

int runsPauses(Context& ctx, const std::string& id, bool json) {
  std::optional<std::vector<apiPause>> pauses;
  if (auto st = callInto(ctx, "GET", "/api/runs/" + id + "/pauses", std::nullopt, pauses); !st) {
    return failWith(ctx.io, "morvend runs pauses:", st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(pauses));
    return 0;
  }
  if (!pauses || pauses->empty()) out(ctx, "no paused or held scenarios\n");
  for (const auto& p : pauses.value_or(std::vector<apiPause>{})) {
    if (p.kind == "hold") {
      outf(ctx, "%s held after its script since %s; released by itself at %s\n", p.scenario,
           shortTime(p.since), shortTime(p.until));
    } else {
      outf(ctx, "%s paused at step %s since %s; stops by itself at %s\n", p.scenario, p.step,
           shortTime(p.since), shortTime(p.until));
    }
  }
  return 0;
}

int runsDecide(Context& ctx, const std::string& id, const std::string& scenario,
               const std::string& decision) {
  if (decision != "continue" && decision != "stop") {
    err(ctx, "morvend runs decide: continue or stop\n");
    return 2;
  }
  Json body = {{"decision", decision}, {"scenario", scenario}};
  if (auto st = call(ctx, "POST", "/api/runs/" + id + "/decide", body, nullptr); !st) {
    return failWith(ctx.io, "morvend runs decide:", st.error());
  }
  outf(ctx, "%s: %s\n", scenario, decision);
  return 0;
}

}  // namespace morvend
