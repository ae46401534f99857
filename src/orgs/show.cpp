/*
 * Fetches one organization from the portal and prints it as JSON or as a text summary. orgsShow
 * GETs the record into an apiOrg. printOrg then writes lines for the name and role, permissions,
 * support access and quota, then one line per project and one per member. The support text is also
 * what `orgs support` prints after a change.
 */
#include <algorithm>
#include <chrono>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

// Allowances are listed in a fixed order. With none set the result is "-"; with only vlans and nin
// set it is "vlans, nin".
std::string perms(const apiOrg& org) {
  std::vector<std::string> held;
  if (org.allow_vlans) held.emplace_back("vlans");
  if (org.allow_internet) held.emplace_back("internet");
  if (org.allow_nin) held.emplace_back("nin");
  return held.empty() ? "-" : join(held, ", ");
}

// "always" wins outright. A support_until instant still ahead of the wall clock, compared in whole
// seconds, gives the timed text. An unparsable or past instant falls through to the grant text.
std::string support(Clock& clock, const apiOrg& org) {
  if (org.support_access == "always") return "always (morvend's support reads every run)";
  if (org.support_until) {
    auto until = parseRFC3339(*org.support_until);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch())
                   .count();
    if (until && *until > now)
      return "every run until " + shortTime(*org.support_until) + ", then by grant";
  }
  return "by grant (members grant a run on its page)";
}

namespace {

std::string projectPerms(const apiOrgProject& p) {
  std::vector<std::string> on;
  for (const auto& [name, value] : p.permissions) {
    if (value) on.push_back(name);
  }
  // Sorted so that the printed order is fixed, whatever order the permissions come in.
  std::sort(on.begin(), on.end());
  return on.empty() ? "-" : join(on, ", ");
}

}  // namespace

void printOrg(Context& ctx, const apiOrg& org) {
  std::string name = org.name;
  if (!org.display_name.empty()) name += " (" + org.display_name + ")";
  outf(ctx, "organization %s; you: %s\n", name, orDash(org.role));
  outf(ctx, "permissions: %s\n", perms(org));
  outf(ctx, "support access: %s\n", support(*ctx.clock, org));
  printOrgQuota(ctx, org);
  for (const auto& p : org.projects) {
    outf(ctx, "project %-16s %-28s %d member(s)  quota: %s  permissions: %s\n", p.name, p.repo,
         p.members, quotaLineMbps(p.quotas), projectPerms(p));
  }
  // An absent member list prints no person lines, the same as an empty one.
  for (const auto& m : org.members.value_or(std::vector<apiOrgMember>{})) {
    outf(ctx, "person  %-28s %-7s %s\n", m.login, m.role, orDash(join(m.projects, ",")));
  }
}

int orgsShow(Context& ctx, const std::string& org, bool json) {
  apiOrg record;
  // The name is path-escaped so that a slash in it cannot add path segments.
  if (auto st = callInto(ctx, "GET", "/api/orgs/" + pathEscape(org), std::nullopt, record); !st) {
    return failWith(ctx.io, "morvend orgs:", st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(record));
  } else {
    printOrg(ctx, record);
  }
  return 0;
}

}  // namespace morvend
