/*
 * Checks the users command against a portal double: listing accounts as text or JSON, disabling
 * and enabling by login or email, removing a login, and refusing wrong words. Each case runs the
 * program, then compares exit code, exact output and the recorded requests. Wrong words exit 2
 * with the usage text and send nothing, and portal errors exit 1 with the portal's message.
 */
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class UsersTest : public PortalTest {};

// The usage text printed for every wrong word below, compared byte for byte.
const std::string usersUsage =
    "usage: morvend users list [--json] | disable <login|email> | enable <login|email> | remove "
    "<login>\n"
    "  disable: no login, sessions ended, API tokens revoked; account, memberships and runs kept "
    "(offboarding)\n"
    "  enable: may log in again (new tokens needed)\n";

TEST_F(UsersTest, ListShowsStandingOrganisationsAndLastLogin) {
  // Four users cover each standing: one with disabled_by set, one with config_admin, one with only
  // granted_by, and one with neither.
  portal.on(
      "GET", "/api/users",
      portal_double::json(Json::array({{{"login", "root"},
                                        {"email", "r@x"},
                                        {"config_admin", true},
                                        {"disabled_by", "ana"},
                                        {"last_login", "2026-11-02T23:30:00Z"}},
                                       {{"login", "ana"},
                                        {"email", "a@x"},
                                        {"config_admin", true},
                                        {"granted_by", "x"},
                                        {"orgs", {{"beta", "admin"}, {"acme", "member"}}},
                                        {"last_login", nullptr}},
                                       {{"login", "lab"}, {"email", "l@x"}, {"granted_by", "ana"}},
                                       {{"login", "bo"}, {"email", "b@x"}}})));
  auto r = run({"users", "list"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Standing is 'disabled' whenever disabled_by is set, even over config_admin. Otherwise
  // config_admin gives 'super admin', granted_by alone gives 'lab admin', and neither gives '-'.
  // Organisations print as name:role sorted by name. A null or absent last_login reads 'never',
  // and a set one keeps only the date.
  EXPECT_EQ(r.out,
            "root                           disabled     -                              last login "
            "2026-11-02  r@x\n"
            "ana                            super admin  acme:member,beta:admin         last login "
            "never  a@x\n"
            "lab                            lab admin    -                              last login "
            "never  l@x\n"
            "bo                             -            -                              last login "
            "never  b@x\n");
  // --json may precede list. The printed records carry a name field the portal never sent, in a
  // fixed field order.
  auto j = run({"users", "--json", "list"});
  EXPECT_EQ(j.code, 0);
  auto printed = Json::parse(j.out);
  EXPECT_EQ(printed[1]["orgs"]["acme"], "member");
  EXPECT_TRUE(j.out.find("\"login\": \"bo\",\n    \"name\": \"\",\n    \"email\": \"b@x\"") !=
              std::string::npos);
}

TEST_F(UsersTest, DisableAndEnableWithTheAccountNote) {
  // The path takes the login or email as given. The printed name comes from the reply's login, so
  // enabling by email shows the login the portal resolved.
  portal.on("PUT", "/api/users/x@y.org/disabled",
            portal_double::json(
                {{"login", "x@y.org"}, {"account", false}, {"sessions", 0}, {"tokens", 0}}));
  portal.on(
      "PUT", "/api/users/bo/disabled",
      portal_double::json({{"login", "bo"}, {"account", true}, {"sessions", 2}, {"tokens", 3}}));
  portal.on("DELETE", "/api/users/bo@x.org/disabled",
            portal_double::json({{"login", "bo"}, {"account", true}}));
  portal.on("DELETE", "/api/users/zed/disabled", portal_double::json({{"login", "zed"}}));
  // account false means the portal found no account, so the note says the login is blocked anyway.
  // Counts come from sessions and tokens.
  EXPECT_EQ(run({"users", "disable", "x@y.org"}).out,
            "x@y.org disabled: 0 session(s) ended, 0 API token(s) revoked; no morvend account with "
            "that login or "
            "email (the login is blocked anyway)\n");
  EXPECT_EQ(run({"users", "disable", "bo"}).out,
            "bo disabled: 2 session(s) ended, 3 API token(s) revoked; account kept\n");
  EXPECT_EQ(run({"users", "enable", "bo@x.org"}).out,
            "bo enabled: may log in again (old API tokens stay revoked); account kept\n");
  EXPECT_EQ(run({"users", "enable", "zed"}).out,
            "zed enabled: may log in again (old API tokens stay revoked); no morvend account with "
            "that login or "
            "email\n");
  // With --json the reply is printed as a full record, with absent fields as false or 0.
  EXPECT_EQ(
      run({"users", "enable", "zed", "--json"}).out,
      "{\n  \"login\": \"zed\",\n  \"account\": false,\n  \"sessions\": 0,\n  \"tokens\": 0\n}\n");
  // Disable and enable send no body: the verb and the path carry the whole request.
  for (const auto& req : portal.requests()) EXPECT_EQ(req.body, "") << req.target;
}

TEST_F(UsersTest, RemoveAndItsFailure) {
  portal.on("DELETE", "/api/users/bo", portal_double::json({}));
  portal.on("DELETE", "/api/users/al", portal_double::error(403, "a manage token"));
  auto a = run({"users", "remove", "bo"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out,
            "bo removed (account, sessions, tokens, logins, memberships; runs keep the name)\n");
  auto b = run({"users", "remove", "al"});
  EXPECT_EQ(b.code, 1);
  // The portal's refusal is passed on with status code, reason, path and message, and exit 1.
  EXPECT_EQ(b.err, "morvend users: 403 Forbidden /api/users/al: a manage token\n");
}

TEST_F(UsersTest, WrongWordsAndTheRetiredQuota) {
  // quota is refused with its own message whatever follows it, still with exit 2 and no request.
  const std::string retired =
      "morvend users quota: retired (2026-11-16): quotas are per organization and project: morvend "
      "orgs quota, "
      "morvend projects quota\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"users"}, usersUsage},
      {{"users", "list", "extra"}, usersUsage},
      {{"users", "disable"}, usersUsage},
      {{"users", "remove", "a", "b"}, usersUsage},
      {{"users", "who"}, usersUsage},
      {{"users", "quota"}, retired},
      {{"users", "quota", "bo", "5"}, retired},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
