#include <optional>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

// clang-format off
constexpr std::string_view orgsUsage = R"USAGE(usage:
  morvend orgs list
  morvend orgs show <org> [--json]                  quota and its split, permissions, projects, people
  morvend orgs create <org> [display name]          (super admins)
  morvend orgs quota <org> [test.vms=20 test.ram=80 test.cores=64 internet=200 ...]   the organization's total (set: super admins; GB; 0 = no limit)
  morvend orgs permit <org> <vlans|internet|nin> on|off   what the organization holds (super admins)
  morvend orgs members <org> [add <login> [--admin] | remove <login>]   its people (org admins add and remove members; super admins its admins)
  morvend orgs invite <org> <email> [--admin] [--projects a,b]   an email with a one-time link (7 days); members: org admins; --admin: super admins
  morvend orgs invitations <org> [revoke <id>]      its invitations: pending, accepted, revoked, expired
  morvend orgs connection <org> [kind=github|gitea|gitlab|oidc url=https://... client_id=... api_url=...] [--client-secret-file f] [--token-file f]
                                                    its GitHub or Gitea: its people's login (its OAuth app) and repository access (org admins)
  morvend orgs support <org> always | grant [--days N]   whether morvend's support reads its runs: always, or the runs members grant
                                                    (--days 1-30: every run for that long; --days 0 ends it) (org admins)
  morvend projects members|quota|permit ...         put people on projects, split the quota and permissions (org admins)
)USAGE";
// clang-format on

std::optional<int> dispatch(Context& ctx, const Words& w, bool json) {
  const std::string& sub = w[0];
  size_t n = w.size();
  Words after = n > 2 ? Words(w.begin() + 2, w.end()) : Words{};
  if (sub == "list") return orgsList(ctx, json);
  if (sub == "show" && n == 2) return orgsShow(ctx, w[1], json);
  if (sub == "create" && n >= 2) return orgsCreate(ctx, w[1], after);
  if (sub == "quota" && n >= 2) return orgsQuota(ctx, w[1], after);
  if (sub == "permit" && n == 4 && (w[3] == "on" || w[3] == "off"))
    return orgsPermit(ctx, w[1], w[2], w[3] == "on");
  if (sub == "members" && n >= 2) return orgMembers(ctx, w[1], after, json);
  if (sub == "connection" && n >= 2) return orgConnection(ctx, w[1], after, json);
  if (sub == "invite" && n >= 3) return orgsInvite(ctx, w[1], w[2], Words(w.begin() + 3, w.end()));
  if (sub == "invitations" && n == 2) return orgsInvitations(ctx, w[1], json);
  if (sub == "invitations" && n == 4 && w[2] == "revoke") return orgsRevoke(ctx, w[1], w[3]);
  if (sub == "support" && n >= 3 && (w[2] == "always" || w[2] == "grant")) {
    return orgsSupport(ctx, w[1], w[2], Words(w.begin() + 3, w.end()));
  }
  return std::nullopt;
}

}  // namespace

int orgsUsageError(Context& ctx) {
  err(ctx, orgsUsage);
  return 2;
}

int cmdOrgs(Context& ctx, const Words& words) {
  auto [w, json] = hasFlag(words, "--json");
  if (w.empty()) return orgsUsageError(ctx);
  auto code = dispatch(ctx, w, json);
  return code ? *code : orgsUsageError(ctx);
}

int orgsList(Context& ctx, bool json) {
  std::vector<apiOrg> orgs;
  if (auto st = callInto(ctx, "GET", "/api/orgs", std::nullopt, orgs); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  if (json) {
    printJSON(ctx.io, toJson(orgs));
    return 0;
  }
  for (const auto& o : orgs) {
    outf(ctx, "%-16s %-24s %-7s %d project(s)  quota: %s  permissions: %s\n", o.name,
         orDash(o.display_name), orDash(o.role), o.projects.size(), quotaLineMbps(o.quotas),
         perms(o));
  }
  return 0;
}

int orgsCreate(Context& ctx, const std::string& org, const Words& displayName) {
  Json body = {{"name", org}, {"display_name", join(displayName, " ")}};
  if (auto st = call(ctx, "POST", "/api/orgs", body, nullptr); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  outf(ctx,
       "organization %s created: no quota limit, no permissions; name its admins: morvend orgs "
       "members %s add "
       "<login> --admin\n",
       org, org);
  return 0;
}

int orgsPermit(Context& ctx, const std::string& org, const std::string& perm, bool on) {
  std::string path = "/api/orgs/" + pathEscape(org) + "/permissions/" + pathEscape(perm);
  if (auto st = call(ctx, "PUT", path, Json{{"on", on}}, nullptr); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  outf(ctx, "%s: %s %s\n", org, perm, on ? "on" : "off");
  return 0;
}

}  // namespace morvend
