#include "cli/escape.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* prefix = "morvend orgs members:";

int listMembers(const std::string& org, bool json) {
  apiOrg record;
  if (auto st = callInto("GET", "/api/orgs/" + pathEscape(org), std::nullopt, record); !st) {
    return failWith(prefix, st.error());
  }
  if (json) {
    printJSON(toJson(record.members));
    return 0;
  }
  if (!record.members) {
    err("morvend orgs members: the organization's admins (and morvend's admins) see its people\n");
    return 1;
  }
  for (const auto& m : *record.members) {
    outf("%-28s %-7s %-30s added %s by %s\n", m.login, m.role, orDash(join(m.projects, ",")),
         shortDate(m.added_at), m.added_by);
  }
  return 0;
}

}  // namespace

int orgMembers(const std::string& org, const Words& words, bool json) {
  if (words.empty()) return listMembers(org, json);
  std::string base = "/api/orgs/" + pathEscape(org) + "/members/";
  bool add =
      words[0] == "add" && (words.size() == 2 || (words.size() == 3 && words[2] == "--admin"));
  if (add) {
    std::string role = words.size() == 3 ? "admin" : "member";
    if (auto st = call("PUT", base + pathEscape(words[1]), Json{{"role", role}}, nullptr); !st) {
      return failWith(prefix, st.error());
    }
    outf("%s: %s is %s\n", org, words[1], role);
    return 0;
  }
  if (words[0] == "remove" && words.size() == 2) {
    if (auto st = call("DELETE", base + pathEscape(words[1]), std::nullopt, nullptr); !st) {
      return failWith(prefix, st.error());
    }
    outf("%s: %s removed (and from its projects)\n", org, words[1]);
    return 0;
  }
  err("usage: morvend orgs members <org> [add <login> [--admin] | remove <login>]\n");
  return 2;
}

}  // namespace morvend
