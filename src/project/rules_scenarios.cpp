// The rules of scenarios: their VMs, networks and subnets, the way out,
// what a failure does, the time limit and the order between scenarios.
#include <algorithm>
#include <set>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"
#include "project/net.hpp"
#include "project/patterns.hpp"
#include "project/validator.hpp"

namespace morvend::project {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

void validator::subnet(const std::string& text, const Path& at,
                       std::map<uint64_t, std::string>& used, const std::string& net) {
  auto p = parsePrefix(text);
  if (!p || !canonical(*p)) {
    add("subnet " + goQuote(text) + ": an IPv4 network such as 192.168.50.0/24", at);
  } else if (p->bits < 16 || p->bits > 27) {
    add("subnet: /16 to /27 (DHCP hands out from .20)", at);
  } else if (!privateNet(*p)) {
    add("subnet: use a private range (10/8, 172.16/12, 192.168/16)", at);
  } else if (reservedNet(*p)) {
    add("subnet: overlaps the lab's own networks (172.16.0.0/16, 10.128.0.0/12, 10.240.0.0/15)",
        at);
  } else {
    uint64_t key = (uint64_t(p->addr) << 8) | uint64_t(p->bits);
    auto [it, fresh] = used.emplace(key, net);
    // Only an identical address and length is reported. The entry then takes the new net's name,
    // so a third use is reported against the second.
    if (!fresh) {
      add(goSprintf("subnet %s is also used by %v", p->str(), it->second), at);
      it->second = net;
    }
  }
}

void validator::scenarios() {
  const auto& p = patterns();
  const auto& vocab = vocabulary();
  // An empty map gives this single report and skips every later check, the cycle search included.
  if (f.scenarios.empty()) {
    add("at least one scenario is required", {"scenarios"});
    return;
  }
  bool anyFast = false;
  for (const auto& [name, s] : f.scenarios) {
    const Path at{"scenarios", name};
    // fast_only counts as fast here, so a scenario that is only fast_only still keeps the fast
    // stage from being empty.
    anyFast = anyFast || s.fast || s.fastOnly;
    watches(s.watch, true, at);
    for (const auto& [role, entries] : s.fwCfg) {
      const Path fw = at + "fw_cfg" + role;
      if (!contains(s.vms, role))
        add("fw_cfg for " + goQuote(role) + ": not in this scenario's vms", fw);
      fwCfg(entries, fw);
    }
    if (!matches(p.nameRe, name)) add("scenario name: lowercase letters, digits and dashes", at);
    if (s.fastOnly && s.manual) add("a scenario cannot be fast_only and manual", at + "fast_only");
    if (s.fast && s.manual) {
      add("a scenario cannot be fast and manual (manual ones run only when named)", at + "manual");
    }
    if (s.vms.empty()) add("needs at least one VM (from templates)", at + "vms");
    for (const auto& vm : s.vms) {
      if (!f.templates.count(vm)) add("unknown template " + goQuote(vm), at + "vms");
    }
    for (const auto& rn : s.runnerNets) {
      if (rn == "uplink") {
        add("runner_nets: the runner is on the uplink already (runner_ip)", at + "runner_nets");
      } else if (!contains(s.nets, rn)) {
        add("runner_nets: " + goQuote(rn) + " is not in this scenario's nets", at + "runner_nets");
      }
    }
    // Subnets are compared only within one scenario; two scenarios may use the same one.
    std::map<uint64_t, std::string> used;
    for (const auto& [net, opts] : s.networks) {
      if (!contains(s.nets, net)) {
        add("network " + goQuote(net) + " is not in this scenario's nets", at + "networks");
        // A network missing from nets is not checked further, so its subnet and vlans go
        // unreported.
        continue;
      }
      const Path nat = at + "networks" + net;
      if (opts.vlans && net == "uplink")
        add("vlans: not on the uplink (an isolated net only)", nat + "vlans");
      if (!opts.subnet.empty()) subnet(opts.subnet, nat + "subnet", used, net);
    }
    for (const auto& h : s.helper) {
      if (!contains(s.nets, h))
        add("helper net " + goQuote(h) + " is not in this scenario's nets", at + "helper");
    }
    for (size_t i = 0; i < s.paths.size(); ++i) {
      if (s.paths[i].empty() || s.paths[i].size() > 200) {
        add("a path pattern: 1-200 characters, e.g. src/** or *.go",
            at + goSprintf("paths[%v]", i));
      }
    }
    for (const auto& u : s.uplinks) {
      if (!has(vocab.validUplinks, u)) {
        add("uplink " + goQuote(u) + ": use internet, nin or none (a router without a way out)",
            at + "uplinks");
      }
    }
    if (!s.onFail.empty() && !has(vocab.validOnFail, s.onFail)) {
      add("on_fail: use continue, stop-scenario, stop-run or pause", at + "on_fail");
    }
    if (!has(vocab.validPriority, s.priority))
      add("priority: use low, normal or high", at + "priority");
    // A zero or negative duration counts as missing.
    if (s.timeout.count() <= 0) {
      add("timeout is required (e.g. 20m); a step without an end is marked LOST after it", at);
    }
    for (const auto& a : s.after) {
      auto other = f.scenarios.find(a);
      if (a == name) {
        add("a scenario cannot wait for itself", at + "after");
      } else if (other == f.scenarios.end()) {
        add("unknown scenario " + goQuote(a), at + "after");
      } else if (s.fast && !other->second.fast) {
        add("fast scenario waits for " + goQuote(a) + ", which is not fast", at + "after");
      }
    }
  }
  if (!anyFast) add("no scenario is marked fast: the fast stage would be empty", {"scenarios"});
  // Cycles are looked for once over the whole map, after every scenario has passed through the
  // loop.
  std::string cycle = afterCycle(f.scenarios);
  if (!cycle.empty()) add("after: cycle " + cycle, {"scenarios"});
}

}  // namespace morvend::project
