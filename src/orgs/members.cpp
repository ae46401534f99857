/*
 * Lists an organisation's people from its record, or puts a login with a role or removes it,
 * through the members path.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* orgMembersPrefix = "morvend orgs members:";

// The people come from the whole organisation record. Without the right to see them the list is
// absent, and this exits 1 with an explanation unless JSON was asked for.
int listMembers(Context& ctx, const std::string& org, bool json) {
  apiOrg record;
  if (auto st = callInto(ctx, "GET", "/api/orgs/" + pathEscape(org), std::nullopt, record); !st) {
    return failWith(ctx.io, orgMembersPrefix, st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(record.members));
    return 0;
  }
  if (!record.members) {
    err(ctx,
        "morvend orgs members: the organization's admins (and morvend's admins) see its people\n");
    return 1;
  }
  for (const auto& m : *record.members) {
    outf(ctx, "%-28s %-7s %-30s added %s by %s\n", m.login, m.role, orDash(join(m.projects, ",")),
         shortDate(m.added_at), m.added_by);
  }
  return 0;
}

}  // namespace

int orgMembers(Context& ctx, const std::string& org, const Words& words, bool json) {
  if (words.empty()) return listMembers(ctx, org, json);
  std::string base = "/api/orgs/" + pathEscape(org) + "/members/";
  // add takes a login, optionally followed by --admin as the third word. Anything else falls
  // through to the remove check and then to the usage line.
  bool add =
      words[0] == "add" && (words.size() == 2 || (words.size() == 3 && words[2] == "--admin"));
  if (add) {
    // Three words can only mean --admin here, since add was checked above.
    std::string role = words.size() == 3 ? "admin" : "member";
    if (auto st = call(ctx, "PUT", base + pathEscape(words[1]), Json{{"role", role}}, nullptr);
        !st) {
      return failWith(ctx.io, orgMembersPrefix, st.error());
    }
    outf(ctx, "%s: %s is %s\n", org, words[1], role);
    return 0;
  }
  if (words[0] == "remove" && words.size() == 2) {
    if (auto st = call(ctx, "DELETE", base + pathEscape(words[1]), std::nullopt, nullptr); !st) {
      return failWith(ctx.io, orgMembersPrefix, st.error());
    }
    outf(ctx, "%s: %s removed (and from its projects)\n", org, words[1]);
    return 0;
  }
  err(ctx, "usage: morvend orgs members <org> [add <login> [--admin] | remove <login>]\n");
  return 2;
}

}  // namespace morvend
