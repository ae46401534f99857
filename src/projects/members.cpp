/*
 * Runs the membership sub-commands of one project against the project's path plus "/members". With
 * no further words it lists the members, as JSON or as aligned text. "add <login>" sends a PUT
 * with the member role, and "remove <login>" sends a DELETE, with the login path-escaped in both.
 * A usage error returns 2, and a failed portal call returns whatever failWith returns.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view membersPrefix = "morvend projects members:";

int listMembers(Context& ctx, const std::string& base, bool json) {
  std::vector<apiMember> members;
  if (auto st = callInto(ctx, "GET", base, std::nullopt, members); !st)
    return failWith(ctx.io, membersPrefix, st.error());
  if (json) {
    printJSON(ctx.io, toJson(members));
    return 0;
  }
  for (const auto& m : members) {
    // The login is padded to 24 columns and the role to 7, so the "added" parts line up.
    outf(ctx, "%-24s %-7s added %s by %s\n", m.login, m.role, shortTime(m.added_at), m.added_by);
  }
  return 0;
}

}  // namespace

int projectMembers(Context& ctx, const std::string& name, const Words& rest, bool json) {
  const std::string base = projectPath(name) + "/members";
  if (rest.empty()) return listMembers(ctx, base, json);
  // This is checked before the two-word add, so "add x --owner" gets this explanation instead of
  // the generic usage line.
  if (rest.size() == 3 && rest[0] == "add" && rest[2] == "--owner") {
    err(ctx,
        "morvend projects members: projects have no owners since organizations: its organization's "
        "admins manage it (morvend orgs members <org> add <login> --admin, super admins)\n");
    return 2;
  }
  if (rest.size() == 2 && rest[0] == "add") {
    // The role is always "member"; this command has no way to send any other role.
    Json body = {{"role", "member"}};
    if (auto st = call(ctx, "PUT", base + "/" + pathEscape(rest[1]), body, nullptr); !st) {
      return failWith(ctx.io, membersPrefix, st.error());
    }
    outf(ctx, "%s: %s is a member\n", name, rest[1]);
    return 0;
  }
  if (rest.size() == 2 && rest[0] == "remove") {
    if (auto st = call(ctx, "DELETE", base + "/" + pathEscape(rest[1]), std::nullopt, nullptr);
        !st) {
      return failWith(ctx.io, membersPrefix, st.error());
    }
    outf(ctx, "%s: %s removed\n", name, rest[1]);
    return 0;
  }
  err(ctx, "usage: morvend projects members <name> [add <login> | remove <login>]\n");
  return 2;
}

}  // namespace morvend
