/*
 * Sends, lists and revokes an organisation's invitations, each through a portal call under the
 * same invitations path.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

std::string invitationsPath(const std::string& org) {
  return "/api/orgs/" + pathEscape(org) + "/invitations";
}

// Builds the state column. For example, state accepted with accepted_by set reads accepted by
// <login>. A pending invitation the portal did not mail gets (not mailed) added.
std::string stateText(const apiInvitation& inv) {
  std::string s = inv.state;
  if (!inv.accepted_by.empty()) s += " by " + inv.accepted_by;
  if (!inv.mailed && inv.state == "pending") s += " (not mailed)";
  return s;
}

}  // namespace

int orgsInvite(Context& ctx, const std::string& org, const std::string& email, const Words& rest) {
  auto [projects, afterProjects] = flagValue(rest, "--projects");
  // Both flags are taken out in turn; any word left after them is misuse and prints the usage
  // text.
  auto [admin, left] = hasFlag(afterProjects, "--admin");
  if (!left.empty()) return orgsUsageError(ctx);
  Json body = {{"email", email},
               {"role", admin ? "admin" : "member"},
               {"projects", projects.empty() ? Words{} : split(projects, ',')}};
  apiInviteResult result;
  if (auto st = callInto(ctx, "POST", invitationsPath(org), body, result); !st) {
    return failWith(ctx.io, "morvend orgs:", st.error());
  }
  // When no mail went out, the portal's reason is shown instead; the link is printed in both
  // cases.
  if (result.mailed) {
    outf(ctx, "invitation sent to %s (the link works once, 7 days)\n", email);
  } else {
    outf(ctx, "invitation made; %s\n", result.mail_error);
  }
  outf(ctx, "link: %s\n", result.link);
  return 0;
}

int orgsInvitations(Context& ctx, const std::string& org, bool json) {
  std::vector<apiInvitation> list;
  if (auto st = callInto(ctx, "GET", invitationsPath(org), std::nullopt, list); !st) {
    return failWith(ctx.io, "morvend orgs:", st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(list));
    return 0;
  }
  for (const auto& inv : list) {
    // The id column is the value that orgs invitations revoke takes.
    outf(ctx, "#%-4d %-30s %-6s %-20s %-24s by %s %s\n", inv.id, inv.email, inv.role,
         orDash(join(inv.projects, ",")), stateText(inv), inv.invited_by,
         shortDate(inv.created_at));
  }
  return 0;
}

int orgsRevoke(Context& ctx, const std::string& org, const std::string& id) {
  // Escaped as one segment, so an id with "/" or ".." cannot reach another path.
  if (auto st =
          call(ctx, "DELETE", invitationsPath(org) + "/" + pathEscape(id), std::nullopt, nullptr);
      !st) {
    return failWith(ctx.io, "morvend orgs:", st.error());
  }
  outf(ctx, "%s: invitation %s revoked\n", org, id);
  return 0;
}

}  // namespace morvend
