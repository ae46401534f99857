#include "users/users.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* usersPrefix = "morvend users:";

// clang-format off
constexpr std::string_view usersUsage = R"USAGE(usage: morvend users list [--json] | disable <login|email> | enable <login|email> | remove <login>
  disable: no login, sessions ended, API tokens revoked; account, memberships and runs kept (offboarding)
  enable: may log in again (new tokens needed)
)USAGE";
// clang-format on

struct apiUser {
  std::string login;
  std::string name;
  std::string email;
  bool config_admin = false;
  std::string granted_by;
  std::string disabled_by;
  std::optional<std::string> last_login;
  std::map<std::string, std::string> orgs;

  static constexpr auto fields() {
    return std::tuple{
        field("login", &apiUser::login),           field("name", &apiUser::name),
        field("email", &apiUser::email),           field("config_admin", &apiUser::config_admin),
        field("granted_by", &apiUser::granted_by), field("disabled_by", &apiUser::disabled_by),
        field("last_login", &apiUser::last_login), field("orgs", &apiUser::orgs),
    };
  }
};

struct apiUserAccess {
  std::string login;
  bool account = false;
  int64_t sessions = 0;
  int64_t tokens = 0;

  static constexpr auto fields() {
    return std::tuple{
        field("login", &apiUserAccess::login),
        field("account", &apiUserAccess::account),
        field("sessions", &apiUserAccess::sessions),
        field("tokens", &apiUserAccess::tokens),
    };
  }
};

std::string standing(const apiUser& u) {
  if (!u.disabled_by.empty()) return "disabled";
  if (u.config_admin) return "super admin";
  if (!u.granted_by.empty()) return "lab admin";
  return "-";
}

std::string orgPieces(const apiUser& u) {
  std::vector<std::string> pieces;
  pieces.reserve(u.orgs.size());
  for (const auto& [org, role] : u.orgs) pieces.push_back(goSprintf("%s:%s", org, role));
  std::sort(pieces.begin(), pieces.end());
  return pieces.empty() ? "-" : join(pieces, ",");
}

int usersList(Context& ctx, bool json) {
  std::vector<apiUser> users;
  if (auto st = callInto(ctx, "GET", "/api/users", std::nullopt, users); !st)
    return failWith(ctx.io, usersPrefix, st.error());
  if (json) {
    printJSON(ctx.io, toJson(users));
    return 0;
  }
  for (const auto& u : users) {
    outf(ctx, "%-30s %-12s %-30s last login %s  %s\n", u.login, standing(u), orgPieces(u),
         u.last_login ? shortDate(*u.last_login) : "never", u.email);
  }
  return 0;
}

int usersAccess(Context& ctx, bool disable, const std::string& who, bool json) {
  apiUserAccess a;
  std::string path = "/api/users/" + pathEscape(who) + "/disabled";
  if (auto st = callInto(ctx, disable ? "PUT" : "DELETE", path, std::nullopt, a); !st) {
    return failWith(ctx.io, usersPrefix, st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(a));
    return 0;
  }
  std::string note =
      a.account ? "account kept"
      : disable ? "no morvend account with that login or email (the login is blocked anyway)"
                : "no morvend account with that login or email";
  if (disable) {
    outf(ctx, "%s disabled: %d session(s) ended, %d API token(s) revoked; %s\n", a.login,
         a.sessions, a.tokens, note);
  } else {
    outf(ctx, "%s enabled: may log in again (old API tokens stay revoked); %s\n", a.login, note);
  }
  return 0;
}

int usersRemove(Context& ctx, const std::string& login) {
  if (auto st = call(ctx, "DELETE", "/api/users/" + pathEscape(login), std::nullopt, nullptr);
      !st) {
    return failWith(ctx.io, usersPrefix, st.error());
  }
  outf(ctx, "%s removed (account, sessions, tokens, logins, memberships; runs keep the name)\n",
       login);
  return 0;
}

int quotaRetired(Context& ctx) {
  err(ctx,
      "morvend users quota: retired (2026-11-16): quotas are per organization and project: "
      "morvend orgs quota, "
      "morvend projects quota\n");
  return 2;
}

}  // namespace

int cmdUsers(Context& ctx, const Words& words) {
  auto [json, w] = hasFlag(words, "--json");
  const SubCommand subCommands[] = {
      {"quota", anyArgs, [](Context& ctx, const Words&) { return quotaRetired(ctx); }},
      {"list", exactly(0), [json](Context& ctx, const Words&) { return usersList(ctx, json); }},
      {"disable", exactly(1),
       [json](Context& ctx, const Words& a) { return usersAccess(ctx, true, a[0], json); }},
      {"enable", exactly(1),
       [json](Context& ctx, const Words& a) { return usersAccess(ctx, false, a[0], json); }},
      {"remove", exactly(1), [](Context& ctx, const Words& a) { return usersRemove(ctx, a[0]); }},
  };
  if (auto code = runSubCommand(ctx, subCommands, w)) return *code;
  err(ctx, usersUsage);
  return 2;
}

}  // namespace morvend
