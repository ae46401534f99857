/*
 * Routes the morvend orgs sub-commands. cmdOrgs strips --json, then matches the remaining words
 * against a table of names, argument checks and handlers. When nothing matches, it prints the
 * usage text with exit code 2. Listing, creating and permission changes are handled here. The
 * other handlers are reached through the shared orgs declarations; each makes portal calls and
 * prints the result or the failure.
 */
#include <vector>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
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

bool onOff(const std::string& w) {
  // Any other word leaves the permit entry unmatched, so a word like maybe ends in the usage text.
  return w == "on" || w == "off";
}

// The words after the sub-command: the organization's name first.
std::vector<SubCommand> subCommands(bool json) {
  // Each entry gives a name, a check on the words after it, and a handler. invitations appears
  // twice: one word lists the invitations, and three words with revoke revoke one. support needs
  // always or grant as its second word. Only the handlers that can print JSON capture the json
  // flag.
  return {
      {"list", anyArgs, [json](Context& ctx, const Words&) { return orgsList(ctx, json); }},
      {"show", exactly(1),
       [json](Context& ctx, const Words& a) { return orgsShow(ctx, a[0], json); }},
      {"create", atLeast(1),
       [](Context& ctx, const Words& a) { return orgsCreate(ctx, a[0], wordsFrom(a, 1)); }},
      {"quota", atLeast(1),
       [](Context& ctx, const Words& a) { return orgsQuota(ctx, a[0], wordsFrom(a, 1)); }},
      {"permit", [](const Words& a) { return a.size() == 3 && onOff(a[2]); },
       [](Context& ctx, const Words& a) { return orgsPermit(ctx, a[0], a[1], a[2] == "on"); }},
      {"members", atLeast(1),
       [json](Context& ctx, const Words& a) {
         return orgMembers(ctx, a[0], wordsFrom(a, 1), json);
       }},
      {"connection", atLeast(1),
       [json](Context& ctx, const Words& a) {
         return orgConnection(ctx, a[0], wordsFrom(a, 1), json);
       }},
      {"invite", atLeast(2),
       [](Context& ctx, const Words& a) { return orgsInvite(ctx, a[0], a[1], wordsFrom(a, 2)); }},
      {"invitations", exactly(1),
       [json](Context& ctx, const Words& a) { return orgsInvitations(ctx, a[0], json); }},
      {"invitations", [](const Words& a) { return a.size() == 3 && a[1] == "revoke"; },
       [](Context& ctx, const Words& a) { return orgsRevoke(ctx, a[0], a[2]); }},
      {"support",
       [](const Words& a) { return a.size() >= 2 && (a[1] == "always" || a[1] == "grant"); },
       [](Context& ctx, const Words& a) { return orgsSupport(ctx, a[0], a[1], wordsFrom(a, 2)); }},
  };
}

}  // namespace

// Used as the table's fallback, and also by handlers such as orgsInvite when they find stray
// words.
int orgsUsageError(Context& ctx) {
  err(ctx, orgsUsage);
  return 2;
}

int cmdOrgs(Context& ctx, const Words& words) {
  // The flag is taken out before matching, so the argument counts in the table never include it.
  auto [json, w] = hasFlag(words, "--json");
  // A matched entry returns its handler's exit code; no match falls through to the usage text.
  if (auto code = runSubCommand(ctx, subCommands(json), w)) return *code;
  return orgsUsageError(ctx);
}

int orgsList(Context& ctx, bool json) {
  std::vector<apiOrg> orgs;
  // The answer is decoded straight into the records; a failed call prints under the orgs prefix
  // and returns its code.
  if (auto st = callInto(ctx, "GET", "/api/orgs", std::nullopt, orgs); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  if (json) {
    printJSON(ctx.io, toJson(orgs));
    return 0;
  }
  for (const auto& o : orgs) {
    // One line per organisation. An empty display name or role shows as a dash, and the quota line
    // includes any internet cap.
    outf(ctx, "%-16s %-24s %-7s %d project(s)  quota: %s  permissions: %s\n", o.name,
         orDash(o.display_name), orDash(o.role), o.projects.size(), quotaLineMbps(o.quotas),
         perms(o));
  }
  return 0;
}

int orgsCreate(Context& ctx, const std::string& org, const Words& displayName) {
  // The display name may span several words, which are joined back with single spaces.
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
  // The organisation and the permission name are each escaped as a single path segment.
  std::string path = "/api/orgs/" + pathEscape(org) + "/permissions/" + pathEscape(perm);
  if (auto st = call(ctx, "PUT", path, Json{{"on", on}}, nullptr); !st)
    return failWith(ctx.io, "morvend orgs:", st.error());
  outf(ctx, "%s: %s %s\n", org, perm, on ? "on" : "off");
  return 0;
}

}  // namespace morvend
