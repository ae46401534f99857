
/*
 * Parses and prints organisation quotas. quotaSetsMbps handles the runs and internet settings
 * itself and passes class settings on. orgsQuota reads the record, applies any settings to its
 * current quotas, writes them back, and reads the record again. printOrgQuota then shows each
 * limit against its split and current use.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

// For runs=3 internet=200 test.vms=20, runs becomes 3 and internet_mbps becomes 200 here, and only
// test.vms=20 goes on to quotaSets.
Status quotaSetsMbps(Quota& quota, const Words& settings) {
  Words classed;
  for (const auto& s : settings) {
    if (s.starts_with("runs=")) {
      // 5 and 9 are the lengths of the runs= and internet= prefixes.
      auto n = scanInt(s.substr(5));
      if (!n) return fail("runs=<pipeline runs at once> (0: no limit)");
      quota["runs"] = *n;
    } else if (s.starts_with("internet=")) {
      auto n = scanInt(s.substr(9));
      if (!n) return fail("internet=<Mbit/s> (0: no limit)");
      quota["internet_mbps"] = *n;
    } else {
      classed.push_back(s);
    }
  }
  return quotaSets(quota, classed);
}

std::string quotaLineMbps(const Quota& quota) {
  std::string line = quotaLine(quota);
  auto it = quota.find("internet_mbps");
  // A missing or zero cap adds nothing. With a cap of 200, a line of no limit becomes 200 Mbit/s
  // internet, and any other line gets it appended after a comma.
  if (it == quota.end() || it->second < 1) return line;
  std::string internet = goSprintf("%v Mbit/s internet", it->second);
  return line == "no limit" ? internet : line + ", " + internet;
}

namespace {

int64_t valueOf(const Quota& q, const std::string& key) {
  auto it = q.find(key);
  return it == q.end() ? 0 : it->second;
}

std::string limitText(const Quota& q, const std::string& key) {
  int64_t v = valueOf(q, key);
  // A stored 0, or a missing key, means no limit, as the usage text states.
  return v == 0 ? "no limit" : std::to_string(v);
}

}  // namespace

void printOrgQuota(Context& ctx, const apiOrg& org) {
  for (const std::string cls : {"runner", "test"}) {
    auto use = org.quota_use.find(cls);
    // A class with no recorded use prints zeros.
    Quota now =
        use == org.quota_use.end() ? Quota{} : Quota(use->second.begin(), use->second.end());
    // RAM use arrives in MB and is shown in GB with one decimal, so 3072 prints as 3.0.
    outf(ctx,
         "quota %-6s VMs %s (projects %d, now %d), RAM GB %s (projects %d, now %.1f), disk GB %s "
         "(projects %d, "
         "now %d), cores %s (projects %d, now %d)\n",
         cls, limitText(org.quotas, cls + "_vms"), valueOf(org.split, cls + "_vms"),
         valueOf(now, "vms"), limitText(org.quotas, cls + "_ram_gb"),
         valueOf(org.split, cls + "_ram_gb"), static_cast<double>(valueOf(now, "ram_mb")) / 1024,
         limitText(org.quotas, cls + "_disk_gb"), valueOf(org.split, cls + "_disk_gb"),
         valueOf(now, "disk_gb"), limitText(org.quotas, cls + "_cores"),
         valueOf(org.split, cls + "_cores"), valueOf(now, "cores"));
  }
  outf(ctx, "quota internet Mbit/s %s (projects %d)\n", limitText(org.quotas, "internet_mbps"),
       valueOf(org.split, "internet_mbps"));
  outf(ctx, "quota runs at once %s (projects %d)\n", limitText(org.quotas, "runs"),
       valueOf(org.split, "runs"));
}

int orgsQuota(Context& ctx, const std::string& org, const Words& settings) {
  std::string path = "/api/orgs/" + pathEscape(org);
  apiOrg record;
  if (auto st = callInto(ctx, "GET", path, std::nullopt, record); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  if (!settings.empty()) {
    // Starting from the current quotas keeps every key the settings do not name.
    Quota quota = record.quotas;
    if (auto st = quotaSetsMbps(quota, settings); !st) {
      errf(ctx, "morvend orgs quota: %s\n", st.error().text);
      return 2;
    }
    if (auto st = call(ctx, "PUT", path + "/quotas", toJson(quota), nullptr); !st) {
      return failWith(ctx.io, "morvend orgs:", st.error());
    }
    // The record is cleared and read again, so the printout shows what the portal stored.
    record = apiOrg{};
    if (auto st = callInto(ctx, "GET", path, std::nullopt, record); !st)
      return failWith(ctx.io, "morvend orgs:", st.error());
  }
  printOrgQuota(ctx, record);
  return 0;
}

}  // namespace morvend
