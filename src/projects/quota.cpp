/*
 * Shows and changes a project's quotas. projectQuota first GETs the project, and with no settings
 * it only prints through printQuotas. Otherwise it copies the current quota map and applies each
 * setting in order. The first bad setting ends the command with 2 before anything is sent. It then
 * PUTs the whole map to "/quotas" and calls itself with no settings, so the printed lines come
 * from a fresh read.
 */
#include "cli/context.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view quotaPrefix = "morvend projects quota:";

std::string limitText(const Quota& q, const std::string& key) {
  auto it = q.find(key);
  // A missing key and a stored 0 both read as "no limit"; runner_vms=4 prints "4".
  if (it == q.end() || it->second == 0) return "no limit";
  return std::to_string(it->second);
}

int64_t useOf(const Quota& use, const char* key) {
  auto it = use.find(key);
  // A class or measure with no recorded use counts as 0.
  return it == use.end() ? 0 : it->second;
}

// Applies one setting to the quota; on a bad one prints its message and
// returns false.
bool applySetting(Context& ctx, Quota& quota, const std::string& setting) {
  auto eq = setting.find('=');
  std::string key = setting.substr(0, eq);
  std::optional<int64_t> n;
  // Without '=' the key is the whole word and n stays empty, so a bare "runs" prints the hint.
  if (eq != std::string::npos) n = scanInt(std::string_view(setting).substr(eq + 1));
  if (key == "runs" || key == "internet") {
    if (!n) {
      errf(ctx, "%s %s\n", quotaPrefix,
           key == "runs" ? "runs=<pipeline runs at once> (0: the default, 3)"
                         : "internet=<Mbit/s> (0: no limit)");
      return false;
    }
    // "internet" is stored under internet_mbps, the key printQuotas reads; "runs" keeps its name.
    quota[key == "runs" ? "runs" : "internet_mbps"] = *n;
    return true;
  }
  auto set = quotaSetting(setting);
  if (!set) {
    errf(ctx,
         "%s %s: use runner|test . vms|ram|disk|cores = number (GB for ram and disk; cores: vCPUs "
         "of all "
         "the class's VMs together)\n",
         quotaPrefix, goQuote(setting));
    return false;
  }
  // A later setting of the same key overwrites an earlier one in the same command.
  quota[set->first] = set->second;
  return true;
}

}  // namespace

void printQuotas(Context& ctx, const apiProject& p) {
  // Keys are built from the class name, so "runner" reads runner_vms, runner_ram_gb,
  // runner_disk_gb and runner_cores.
  for (const std::string cls : {"runner", "test"}) {
    auto u = p.quota_use.find(cls);
    const Quota none;
    // A class absent from quota_use reads from an empty map, so every usage figure prints as 0.
    const Quota& use = u == p.quota_use.end() ? none : u->second;
    outf(ctx, "quota %-6s VMs %d of %s, RAM %.1f of %s GB, disk %d of %s GB, cores %d of %s\n", cls,
         useOf(use, "vms"), limitText(p.quotas, cls + "_vms"),
         gb(static_cast<double>(useOf(use, "ram_mb"))), limitText(p.quotas, cls + "_ram_gb"),
         useOf(use, "disk_gb"), limitText(p.quotas, cls + "_disk_gb"), useOf(use, "cores"),
         limitText(p.quotas, cls + "_cores"));
  }
  outf(ctx, "quota internet: %s Mbit/s\n", limitText(p.quotas, "internet_mbps"));
  auto runs = p.quotas.find("runs");
  // A missing runs entry, or one of 0 or less, is shown as the default of 3.
  if (runs != p.quotas.end() && runs->second > 0) {
    outf(ctx, "quota runs at once: %d\n", runs->second);
  } else {
    out(ctx, "quota runs at once: 3 (the default)\n");
  }
}

int projectQuota(Context& ctx, const std::string& name, const Words& settings) {
  apiProject p;
  if (auto st = callInto(ctx, "GET", projectPath(name), std::nullopt, p); !st)
    return failWith(ctx.io, quotaPrefix, st.error());
  if (settings.empty()) {
    printQuotas(ctx, p);
    return 0;
  }
  // The PUT starts from the current quotas, so keys not named in this command go back unchanged.
  Quota quota = p.quotas;
  for (const auto& s : settings) {
    if (!applySetting(ctx, quota, s)) return 2;
  }
  if (auto st = call(ctx, "PUT", projectPath(name) + "/quotas", toJson(quota), nullptr); !st) {
    return failWith(ctx.io, quotaPrefix, st.error());
  }
  // Reprints from a second GET instead of the local map, so the output shows what the portal
  // stored.
  return projectQuota(ctx, name, {});
}

}  // namespace morvend
