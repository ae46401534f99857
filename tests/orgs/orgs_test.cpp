/*
 * Drives `morvend orgs` and its sub-commands against a fake portal, pinning their text output,
 * JSON output, request bodies and exit codes. acme() builds one organization answer reused by
 * several tests, and acmeQuota is the quota block its show page prints. Request bodies are
 * compared as strings with keys in sorted order, and names put into paths are percent-encoded.
 * Malformed words exit 2 with a usage text and send nothing, while portal errors exit 1 with a
 * prefix naming the command that failed.
 */
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class OrgsTest : public PortalTest {
 protected:
  // The bare `orgs` command's stderr is the usage text that each wrong set of words must
  // reproduce.
  std::string usage() { return run({"orgs"}).err; }
};

// split is the share of each limit handed to projects and quota_use is what is held now; they feed
// the "projects" and "now" figures in acmeQuota. Only demo carries quotas and permissions, and
// only ana lists projects.
Json acme() {
  return Json{
      {"name", "acme"},
      {"display_name", "ACME Ltd"},
      {"quotas", {{"test_vms", 20}, {"test_ram_gb", 80}, {"internet_mbps", 200}, {"runs", 3}}},
      {"split", {{"test_vms", 12}, {"test_ram_gb", 40}, {"runner_vms", 2}, {"internet_mbps", 50}}},
      {"quota_use",
       {{"test", {{"vms", 4}, {"ram_mb", 3584}, {"cores", 8}}}, {"runner", {{"vms", 1}}}}},
      {"allow_vlans", true},
      {"allow_nin", true},
      {"support_access", "grant"},
      {"support_until", "2099-03-01T14:05:00Z"},
      {"role", "admin"},
      {"projects",
       {{{"name", "demo"},
         {"repo", "acme/demo"},
         {"quotas", {{"test_cores", 32}}},
         {"permissions", {{"vlans", true}, {"internet", true}, {"nin", false}}},
         {"members", 2}},
        {{"name", "tiny"}, {"repo", "acme/tiny"}}}},
      {"members",
       {{{"login", "ana"},
         {"role", "admin"},
         {"added_by", "root"},
         {"added_at", "2026-11-02T23:30:00Z"},
         {"projects", {"demo", "tiny"}}},
        {{"login", "bo"},
         {"role", "member"},
         {"added_by", "ana"},
         {"added_at", "2026-11-03T08:00:00Z"}}}}};
}

// A limit of 0 or an absent one reads as no limit, and RAM use in MB shows in GB (3584 / 1024 =
// 3.5). Runner VMs come from split.runner_vms 2 and quota_use.runner.vms 1.
const std::string acmeQuota =
    "quota runner VMs no limit (projects 2, now 1), RAM GB no limit (projects 0, now 0.0), disk GB "
    "no limit "
    "(projects 0, now 0), cores no limit (projects 0, now 0)\n"
    "quota test   VMs 20 (projects 12, now 4), RAM GB 80 (projects 40, now 3.5), disk GB no limit "
    "(projects 0, "
    "now 0), cores no limit (projects 0, now 8)\n"
    "quota internet Mbit/s 200 (projects 50)\n"
    "quota runs at once 3 (projects 0)\n";

// The list line sums up test VMs, test RAM and internet only (acme's runs limit of 3 is left out).
// It prints - for a missing display name or role and writes a test_vms of 0 as no limit.
TEST_F(OrgsTest, ListShowsQuotaLineWithInternetAndPermissions) {
  portal.on(
      "GET", "/api/orgs",
      portal_double::json(Json::array({acme(),
                                       {{"name", "net"}, {"quotas", {{"internet_mbps", 100}}}},
                                       {{"name", "free"}, {"quotas", {{"test_vms", 0}}}}})));
  auto r = run({"orgs", "list"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "acme             ACME Ltd                 admin   2 project(s)  quota: 20 test VMs, 80 GB "
      "test RAM, "
      "200 Mbit/s internet  permissions: vlans, nin\n"
      "net              -                        -       0 project(s)  quota: 100 Mbit/s internet  "
      "permissions: -\n"
      "free             -                        -       0 project(s)  quota: no limit  "
      "permissions: -\n");

  // --json may come before the sub-command, and fields absent from the portal's answer print as
  // null.
  auto j = run({"orgs", "--json", "list"});
  EXPECT_EQ(j.code, 0);
  auto printed = Json::parse(j.out);
  EXPECT_EQ(printed[1]["name"], "net");
  EXPECT_TRUE(printed[1]["support_until"].is_null());
  EXPECT_TRUE(printed[1]["members"].is_null());
  // JSON output is indented by two spaces and keeps name before display_name rather than sorting
  // keys.
  EXPECT_TRUE(j.out.find("  {\n    \"name\": \"acme\",\n    \"display_name\": \"ACME Ltd\",\n") !=
              std::string::npos)
      << j.out;
}

// A future support_until with grant access prints the every-run window. A project's permissions
// list only those set true, internet before vlans, and a project or person with no members or
// projects shows 0 or -.
TEST_F(OrgsTest, ShowPrintsTheWholePage) {
  portal.on("GET", "/api/orgs/acme", portal_double::json(acme()));
  auto r = run({"orgs", "show", "acme"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "organization acme (ACME Ltd); you: admin\n"
      "permissions: vlans, nin\n"
      "support access: every run until 2099-03-01 14:05, then by grant\n" +
          acmeQuota +
          "project demo             acme/demo                    2 member(s)  quota: 32 test cores "
          " "
          "permissions: internet, vlans\n"
          "project tiny             acme/tiny                    0 member(s)  quota: no limit  "
          "permissions: -\n"
          "person  ana                          admin   demo,tiny\n"
          "person  bo                           member  -\n");
}

// always ignores support_until. An org with no access mode and a past end date reads as by grant,
// and a missing role prints as -.
TEST_F(OrgsTest, SupportTexts) {
  Json always = {
      {"name", "a"}, {"support_access", "always"}, {"support_until", "2099-01-01T00:00:00Z"}};
  Json past = {{"name", "p"}, {"support_until", "2020-01-01T00:00:00Z"}};
  portal.on("GET", "/api/orgs/a", portal_double::json(always));
  portal.on("GET", "/api/orgs/p", portal_double::json(past));
  EXPECT_TRUE(run({"orgs", "show", "a"})
                  .out.starts_with(
                      "organization a; you: -\npermissions: -\n"
                      "support access: always (morvend's support reads every run)\nquota runner "));
  EXPECT_TRUE(run({"orgs", "show", "p"})
                  .out.find("support access: by grant (members grant a run on its page)\n") !=
              std::string::npos);
}

// With no display name an empty string is sent, and extra words are joined with single spaces into
// the display name.
TEST_F(OrgsTest, CreateSendsTheDisplayName) {
  portal.on("POST", "/api/orgs", portal_double::json(Json::object()));
  auto a = run({"orgs", "create", "acme"});
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out,
            "organization acme created: no quota limit, no permissions; name its admins: morvend "
            "orgs members acme "
            "add <login> --admin\n");
  run({"orgs", "create", "acme", "ACME", "Ltd"});
  auto sent = portal.requests("POST", "/api/orgs");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, R"({"display_name":"","name":"acme"})");
  EXPECT_EQ(sent[1].json()["display_name"], "ACME Ltd");
}

// Two GET answers are registered for one path. The test expects two GETs and prints 25, so the
// second answer serves the re-read after the PUT. The PUT carries every current limit with the
// words laid over it: test_ram_gb 80 is kept, while runs 0 and internet 10 replace 3 and 200.
TEST_F(OrgsTest, QuotaSetsEverythingInOnePutAndReReads) {
  Json after = acme();
  after["quotas"] = {{"test_vms", 25}, {"runs", 0}, {"internet_mbps", 10}};
  portal.on("GET", "/api/orgs/acme", portal_double::json(acme()));
  portal.on("GET", "/api/orgs/acme", portal_double::json(after));
  portal.on("PUT", "/api/orgs/acme/quotas", portal_double::json(Json::object()));
  auto r = run({"orgs", "quota", "acme", "runs=0", "test.vms=25", "internet=10"});
  EXPECT_EQ(r.code, 0) << r.err;
  auto put = portal.requests("PUT", "/api/orgs/acme/quotas");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, R"({"internet_mbps":10,"runs":0,"test_ram_gb":80,"test_vms":25})");
  EXPECT_EQ(portal.requests("GET", "/api/orgs/acme").size(), 2u);
  EXPECT_TRUE(r.out.find("quota test   VMs 25 (projects 12") != std::string::npos) << r.out;
  // runs=0 is printed back as no limit.
  EXPECT_TRUE(
      r.out.find(
          "quota internet Mbit/s 10 (projects 50)\nquota runs at once no limit (projects 0)\n") !=
      std::string::npos)
      << r.out;

  // With no settings the command only reads, so one request is made.
  portal.clearRequests();
  auto shown = run({"orgs", "quota", "acme"});
  EXPECT_EQ(shown.code, 0);
  EXPECT_EQ(portal.requests().size(), 1u);
}

// Each case puts a valid test.vms=1 first, so one bad word must still reject the whole command.
// The message depends on the key, and vms=3 fails for lacking a runner or test class.
TEST_F(OrgsTest, BadQuotaSettingsExitTwoWithoutAPut) {
  portal.on("GET", "/api/orgs/acme", portal_double::json(acme()));
  struct Case {
    std::string setting, err;
  } cases[] = {
      {"runs=x", "morvend orgs quota: runs=<pipeline runs at once> (0: no limit)\n"},
      {"internet=", "morvend orgs quota: internet=<Mbit/s> (0: no limit)\n"},
      {"vms=3",
       "morvend orgs quota: \"vms=3\": use runner|test . vms|ram|disk|cores = number (GB for ram "
       "and disk; cores: "
       "vCPUs of all the class's VMs together; 0 = no limit)\n"},
  };
  for (const auto& c : cases) {
    auto r = run({"orgs", "quota", "acme", "test.vms=1", c.setting});
    EXPECT_EQ(r.code, 2) << c.setting;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
}

// The prefix here is morvend orgs, without the sub-command name.
TEST_F(OrgsTest, QuotaPutFailureIsExitOneWithNothingPrinted) {
  portal.on("GET", "/api/orgs/acme", portal_double::json(acme()));
  portal.on("PUT", "/api/orgs/acme/quotas", portal_double::error(403, "super admins only"));
  auto r = run({"orgs", "quota", "acme", "test.vms=2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "morvend orgs: 403 Forbidden /api/orgs/acme/quotas: super admins only\n");
}

TEST_F(OrgsTest, PermitAndEscapedNames) {
  // Any PUT under /api/orgs/ is answered with an empty object, so the test can read back whatever
  // path was built.
  portal.onPrefix("PUT", "/api/orgs/",
                  [](const portal_double::Request&) { return portal_double::json({}); });
  // The slash in a/b becomes %2F so the name stays one path segment. The printed line keeps the
  // name as typed, and off is sent as on false.
  auto r = run({"orgs", "permit", "a/b", "internet", "off"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "a/b: internet off\n");
  auto sent = portal.requests().at(0);
  EXPECT_EQ(sent.target, "/api/orgs/a%2Fb/permissions/internet");
  EXPECT_EQ(sent.body, R"({"on":false})");
}

TEST_F(OrgsTest, WrongWordsPrintTheUsageAndSendNothing) {
  std::string text = usage();
  // The usage text has 14 lines. The cases cover a missing sub-command, too few and too many
  // words, a bad on/off value and a bad support mode.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
  std::vector<std::vector<std::string>> cases = {
      {"orgs", "--json"},
      {"orgs", "nope"},
      {"orgs", "show"},
      {"orgs", "show", "a", "extra"},
      {"orgs", "create"},
      {"orgs", "quota"},
      {"orgs", "permit", "a", "vlans"},
      {"orgs", "permit", "a", "vlans", "yes"},
      {"orgs", "invite", "a"},
      {"orgs", "invite", "a", "x@y", "stray"},
      {"orgs", "invitations", "a", "revoke"},
      {"orgs", "invitations", "a", "drop", "3"},
      {"orgs", "support", "a"},
      {"orgs", "support", "a", "never"},
      {"orgs", "members"},
      {"orgs", "connection"},
  };
  for (const auto& args : cases) {
    auto r = run(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.err, text) << args.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(OrgsTest, InviteTakesFlagsAnywhereAfterTheAddress) {
  portal.on("POST", "/api/orgs/acme/invitations",
            portal_double::json({{"link", "https://p/i/abc"}, {"mailed", true}}));
  // --projects x,y is split at commas into a list, and --admin sets the role, both taken after the
  // address.
  auto r = run({"orgs", "invite", "acme", "x@y.org", "--projects", "x,y", "--admin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "invitation sent to x@y.org (the link works once, 7 days)\nlink: https://p/i/abc\n");
  EXPECT_EQ(portal.requests().at(0).body,
            R"({"email":"x@y.org","projects":["x","y"],"role":"admin"})");

  // When mailing fails, the output gives mail_error and a missing link prints empty. Without flags
  // the body has no projects and the member role.
  portal.on("POST", "/api/orgs/beta/invitations",
            portal_double::json({{"mailed", false}, {"mail_error", "no mail server"}}));
  auto plain = run({"orgs", "invite", "beta", "z@y.org"});
  EXPECT_EQ(plain.out, "invitation made; no mail server\nlink: \n");
  EXPECT_EQ(portal.requests().at(1).body, R"({"email":"z@y.org","projects":[],"role":"member"})");
}

TEST_F(OrgsTest, InvitationsListStatesAndRevoke) {
  portal.on("GET", "/api/orgs/acme/invitations",
            portal_double::json(Json::array({{{"id", 3},
                                              {"email", "a@b.c"},
                                              {"role", "member"},
                                              {"state", "pending"},
                                              {"mailed", false},
                                              {"invited_by", "ana"},
                                              {"created_at", "2026-11-02T23:30:00Z"}},
                                             {{"id", 12345},
                                              {"email", "d@e.f"},
                                              {"role", "admin"},
                                              {"projects", {"x", "y"}},
                                              {"state", "accepted"},
                                              {"accepted_by", "dee"},
                                              {"mailed", true},
                                              {"invited_by", "root"},
                                              {"created_at", "2026-11-01T00:00:00Z"}}})));
  auto r = run({"orgs", "invitations", "acme"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The id column pads short ids, so #3 is followed by four spaces, while #12345 is too wide and
  // keeps one. Dates keep only the day part of created_at; a missing project list shows -.
  EXPECT_EQ(r.out,
            "#3    a@b.c                          member -                    pending (not mailed) "
            "    by ana "
            "2026-11-02\n"
            "#12345 d@e.f                          admin  x,y                  accepted by dee     "
            "     by root "
            "2026-11-01\n");

  portal.on("DELETE", "/api/orgs/acme/invitations/3", portal_double::json({}));
  auto rv = run({"orgs", "invitations", "acme", "revoke", "3"});
  EXPECT_EQ(rv.code, 0) << rv.err;
  EXPECT_EQ(rv.out, "acme: invitation 3 revoked\n");
  portal.clearRequests();
  // Each slash of this id is sent as %2F, so it stays one segment under invitations.
  run({"orgs", "invitations", "acme", "revoke", "../../../users/bob"});
  EXPECT_EQ(portal.requests().at(0).target,
            "/api/orgs/acme/invitations/..%2F..%2F..%2Fusers%2Fbob");
}

// The portal's answer always reports always, so every accepted case prints the same line, and the
// words show only in the request body.
TEST_F(OrgsTest, SupportAccessDays) {
  portal.on("PUT", "/api/orgs/acme/support-access",
            portal_double::json({{"name", "acme"}, {"support_access", "always"}}));
  struct Case {
    std::vector<std::string> words;
    std::string body;  // empty: exit 2 with the days message
  } cases[] = {
      {{"grant", "--days", "7"}, R"({"days":7,"mode":"grant"})"},
      {{"grant", "--days", " -3x"}, R"({"days":-3,"mode":"grant"})"},
      {{"always", "extra"}, R"({"days":0,"mode":"always"})"},
      {{"grant", "--days"}, R"({"days":0,"mode":"grant"})"},
      {{"grant", "--days", "x"}, ""},
      {{"grant", "--days", "7", "extra"}, ""},
  };
  for (const auto& c : cases) {
    // Cleared per case so that at(0) is this case's PUT.
    portal.clearRequests();
    std::vector<std::string> args = {"orgs", "support", "acme"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    if (c.body.empty()) {
      EXPECT_EQ(r.code, 2) << c.words.back();
      EXPECT_EQ(r.err, "morvend orgs support: --days N (0-30)\n");
      EXPECT_TRUE(portal.requests().empty());
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "acme: support access always (morvend's support reads every run)\n");
    EXPECT_EQ(portal.requests().at(0).body, c.body) << c.words.back();
  }
}

TEST_F(OrgsTest, MembersListAddRemove) {
  portal.on("GET", "/api/orgs/acme", portal_double::json(acme()));
  // Members come from the organization's page answer, not from a route of their own.
  auto r = run({"orgs", "members", "acme"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "ana                          admin   demo,tiny                      added 2026-11-02 "
            "by root\n"
            "bo                           member  -                              added 2026-11-03 "
            "by ana\n");
  auto j = run({"orgs", "members", "acme", "--json"});
  EXPECT_EQ(Json::parse(j.out).size(), 2u);

  portal.on("PUT", "/api/orgs/acme/members/bo", portal_double::json({}));
  portal.on("DELETE", "/api/orgs/acme/members/bo", portal_double::json({}));
  // add sends role admin with --admin and member without it, and remove reports that the person
  // also leaves the org's projects.
  EXPECT_EQ(run({"orgs", "members", "acme", "add", "bo", "--admin"}).out, "acme: bo is admin\n");
  EXPECT_EQ(run({"orgs", "members", "acme", "add", "bo"}).out, "acme: bo is member\n");
  EXPECT_EQ(run({"orgs", "members", "acme", "remove", "bo"}).out,
            "acme: bo removed (and from its projects)\n");
  auto puts = portal.requests("PUT", "/api/orgs/acme/members/bo");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].body, R"({"role":"admin"})");
  EXPECT_EQ(puts[1].body, R"({"role":"member"})");

  portal.clearRequests();
  // Each malformed members command exits 2 with the members usage, not the whole orgs usage, and
  // nothing reaches the portal.
  for (auto words : std::vector<std::vector<std::string>>{
           {"add"}, {"add", "bo", "--boss"}, {"remove"}, {"drop", "bo"}, {"remove", "bo", "now"}}) {
    words.insert(words.begin(), {"orgs", "members", "acme"});
    auto bad = run(words);
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err,
              "usage: morvend orgs members <org> [add <login> [--admin] | remove <login>]\n");
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(OrgsTest, MembersWithoutTheRightToSeeThem) {
  Json hidden = acme();
  // An answer without a members key makes text output exit 1 with a message, while --json prints
  // null and exits 0. An empty list differs: exit 0 with no output.
  hidden.erase("members");
  portal.on("GET", "/api/orgs/acme", portal_double::json(hidden));
  auto r = run({"orgs", "members", "acme"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.err,
      "morvend orgs members: the organization's admins (and morvend's admins) see its people\n");
  auto j = run({"orgs", "members", "acme", "--json"});
  EXPECT_EQ(j.code, 0);
  EXPECT_EQ(j.out, "null\n");

  hidden["members"] = Json::array();
  portal.on("GET", "/api/orgs/beta", portal_double::json(hidden));
  auto empty = run({"orgs", "members", "beta"});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(OrgsTest, PortalErrorsCarryTheirPrefix) {
  portal.on("GET", "/api/orgs", portal_double::error(500, "db down"));
  portal.on("GET", "/api/orgs/acme", portal_double::error(404, "no such organization"));
  auto a = run({"orgs", "list"});
  EXPECT_EQ(a.code, 1);
  // The prefix names the sub-command whose request failed: morvend orgs for list, morvend orgs
  // members for members.
  EXPECT_EQ(a.err, "morvend orgs: 500 Internal Server Error /api/orgs: db down\n");
  auto b = run({"orgs", "members", "acme"});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.err, "morvend orgs members: 404 Not Found /api/orgs/acme: no such organization\n");
}

}  // namespace
