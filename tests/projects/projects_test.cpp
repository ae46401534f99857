// The projects family against the portal double: what is sent, what is printed.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// usage() runs bare "projects" and takes its stderr as the usage text.
class ProjectsTest : public PortalTest {
 protected:
  std::string usage() { return run({"projects"}).err; }
};

// A project with every field that show prints, used to pin the whole text output.
Json fullProject() {
  return Json{
      {"name", "demo"},
      {"repo", "acme/demo"},
      {"ref", "main"},
      {"yaml_path", "morvend.yaml"},
      {"yaml_fetched_at", "2026-11-03T21:40:12Z"},
      {"problems",
       Json::array({{{"line", 3}, {"path", "scenarios.boot"}, {"msg", "unknown template"}},
                    {{"line", 9}, {"path", "runner"}, {"msg", "no \"image\"\tset"}}})},
      {"release_images", "*.qcow2"},
      {"release_runs", "fast \"full\""},
      {"permissions_effective", {{"nin", true}, {"internet", false}, {"vlans", true}}},
      {"org", "acme"},
      {"proxy", true},
      {"proxy_lab", false},
      {"run_hours", 12},
      {"releases",
       Json::array({{{"tag", "v1.2"}, {"images", {"a.qcow2", "b.qcow2"}}}, {{"tag", "v1.1"}}})},
      {"templates", Json::array({{{"name", "deb12"}, {"node", "host3"}, {"vmid", 9001}}})},
      {"secrets", {"GH_TOKEN", "SIGNING_KEY"}},
      {"spec", {{"build", "make"}}},
      {"quotas",
       {{"test_vms", 6},
        {"test_ram_gb", 24},
        {"runner_cores", 8},
        {"internet_mbps", 100},
        {"runs", 2}}},
      {"quota_use", {{"test", {{"vms", 2}, {"ram_mb", 1536}, {"disk_gb", 40}, {"cores", 4}}}}},
      {"error", "repo moved"}};
}

// The fetch time prints in UTC without seconds. Permissions list only the true ones, in the CLI's
// own order (vlans before nin). The proxy is on but the lab setting is off, so it is not in
// effect. Quotes in release_runs are escaped, and a release without images prints "-". The runner
// line has only cores 8, and the test line turns 1536 MB into 1.5 GB. An error field prints as a
// note.
TEST_F(ProjectsTest, ShowPrintsEveryLineInOrder) {
  portal.on("GET", "/api/projects/demo", portal_double::json(fullProject()));
  auto r = run({"projects", "show", "demo"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "project demo (organization acme): acme/demo at main, file morvend.yaml\n"
      "file read 2026-11-03 21:40\n"
      "file problem: line 3: scenarios.boot: unknown template\n"
      "file problem: line 9: runner: no \"image\"\tset\n"
      "permissions in effect: vlans, nin\n"
      "caching proxy: on, not in effect (the lab's setting has it off for this project)\n"
      "on a new release: import \"*.qcow2\", then run \"fast \\\"full\\\"\"\n"
      "release v1.2           images: a.qcow2, b.qcow2\n"
      "release v1.1           images: -\n"
      "template deb12                          host3/9001\n"
      "secrets: GH_TOKEN, SIGNING_KEY\n"
      "quota runner VMs 0 of no limit, RAM 0.0 of no limit GB, disk 0 of no limit GB, cores 0 of "
      "8\n"
      "quota test   VMs 2 of 6, RAM 1.5 of 24 GB, disk 40 of no limit GB, cores 4 of no limit\n"
      "quota internet: 100 Mbit/s\n"
      "quota runs at once: 2\n"
      "run limit: 12 h (morvend's default: 6 h)\n"
      "note: repo moved\n");
  EXPECT_EQ(r.err, "");
}

// Without yaml_fetched_at the file is "not read yet". A null spec means "not in the repo", and an
// object means "ok". The +01:00 time shifts to UTC, 02:04. A problems value that is not a list
// prints no lines, and the proxy is on only when both switches are.
TEST_F(ProjectsTest, ShowFileStatesAndTheAlwaysPrintedLines) {
  struct Case {
    Json fields;
    std::string lines;  // what follows the first line
  } cases[] = {
      {Json::object(), "file: not read yet\ncaching proxy: off (the project's switch)\n"},
      {{{"yaml_fetched_at", "2026-01-02T03:04:05+01:00"}, {"spec", nullptr}},
       "file read 2026-01-02 02:04\nfile: not in the repo\ncaching proxy: off (the project's "
       "switch)\n"},
      {{{"yaml_fetched_at", "2026-01-02T03:04:05Z"},
        {"spec", Json::object()},
        {"problems", "garbled"},
        {"proxy", true},
        {"proxy_lab", true}},
       "file read 2026-01-02 03:04\nfile: ok\ncaching proxy: on\n"},
  };
  // The quota lines print even with no quotas at all; runs at once falls back to 3.
  const std::string quotas =
      "quota runner VMs 0 of no limit, RAM 0.0 of no limit GB, disk 0 of no limit GB, cores 0 of "
      "no limit\n"
      "quota test   VMs 0 of no limit, RAM 0.0 of no limit GB, disk 0 of no limit GB, cores 0 of "
      "no limit\n"
      "quota internet: no limit Mbit/s\nquota runs at once: 3 (the default)\n";
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "p" + std::to_string(i++);
    Json p = {
        {"name", name}, {"org", "o"}, {"repo", "a/b"}, {"ref", "main"}, {"yaml_path", "m.yaml"}};
    // Lays each case's fields over the base record, replacing any it shares.
    p.update(c.fields);
    portal.on("GET", "/api/projects/" + name, portal_double::json(p));
    auto r = run({"projects", "show", name});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "project " + name + " (organization o): a/b at main, file m.yaml\n" + c.lines +
                         quotas)
        << c.fields.dump();
  }
}

TEST_F(ProjectsTest, JsonStandsAnywhereAndReencodesTheRecordInFieldOrder) {
  Json p = {{"secrets", {"A"}},
            {"name", "x<y"},
            {"problems", {1, 2}},
            {"unknown", 5},
            {"yaml_fetched_at", nullptr}};
  portal.on("GET", "/api/projects/x%3Cy", portal_double::json(p));
  auto r = run({"projects", "--json", "show", "x<y"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n  \"name\": \"x\\u003cy\",\n  \"repo\": \"\",")) << r.out;
  EXPECT_NE(r.out.find("  \"yaml_fetched_at\": null,\n  \"problems\": [\n    1,\n    2\n  ],"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"secrets\": [\n    \"A\"\n  ],\n  \"spec\": null,"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("unknown"), std::string::npos);
}

TEST_F(ProjectsTest, JsonWritesProblemsAndSpecBackAsTheyCame) {
  // Number texts and escapes that a decode and re-encode would change: a
  // 30-digit number (a float once decoded), 1e2 (100), 1.50 (1.5) and \u00e9
  // (the letter itself). Only white space goes, and <, > and & are escaped
  // as everywhere in the output.
  const std::string raw =
      R"({"name": "demo", "problems": [ {"line": 123456789012345678901234567890, "path": "a",)"
      R"( "msg": "caf\u00e9 <x>"} ], "spec": {"n": 1e2, "f": 1.50, "e": {}, "l": [], "s": "tab\t"}})";
  const std::string problems =
      "  \"problems\": [\n"
      "    {\n"
      "      \"line\": 123456789012345678901234567890,\n"
      "      \"path\": \"a\",\n"
      "      \"msg\": \"caf\\u00e9 \\u003cx\\u003e\"\n"
      "    }\n"
      "  ],\n";
  const std::string spec =
      "  \"spec\": {\n"
      "    \"n\": 1e2,\n"
      "    \"f\": 1.50,\n"
      "    \"e\": {},\n"
      "    \"l\": [],\n"
      "    \"s\": \"tab\\t\"\n"
      "  },\n";
  // The list answer holds the same raw record twice, so each text must appear twice.
  portal.on("GET", "/api/projects/demo", portal_double::text(raw, 200, "application/json"));
  portal.on("GET", "/api/projects",
            portal_double::text("[" + raw + "," + raw + "]", 200, "application/json"));

  auto show = run({"projects", "show", "demo", "--json"});
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.out.find(problems), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(spec), std::string::npos) << show.out;

  auto list = run({"projects", "list", "--json"});
  EXPECT_EQ(list.code, 0) << list.err;
  // In the list each record sits one level deeper, and both keep their texts.
  auto deeper = [](const std::string& text) {
    std::string out;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from) + 1;
      out += "  " + text.substr(from, end - from);
      from = end;
    }
    return out;
  };
  // Counts occurrences of part in the list output; a search restarts one character on, so overlaps
  // are counted too.
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = list.out.find(part); at != std::string::npos; at = list.out.find(part, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(deeper(problems)), 2u) << list.out;
  EXPECT_EQ(count(deeper(spec)), 2u) << list.out;

  // The text form of this same record prints no "file problem" line.
  auto text = run({"projects", "show", "demo"});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out.find("file problem"), std::string::npos) << text.out;
}

// Columns are padded, and a long name pushes the rest to the right rather than being cut. A
// problems list of three entries of any kind counts as 3, a value that is not a list reads as ok,
// and extra words are ignored.
TEST_F(ProjectsTest, ListPadsColumnsCountsProblemsAndIgnoresExtraWords) {
  portal.on("GET", "/api/projects",
            portal_double::json(Json::array({{{"name", "demo"},
                                              {"repo", "acme/demo"},
                                              {"ref", "main"},
                                              {"problems", {{{"line", 1}}, "odd", 3}}},
                                             {{"name", "a-very-long-project-name"},
                                              {"repo", "r"},
                                              {"ref", "dev"},
                                              {"problems", {{"not", "a list"}}}}})));
  auto r = run({"projects", "list", "extra", "words"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "demo             acme/demo                    main       3 problem(s)\n"
            "a-very-long-project-name r                            dev        ok\n");
  auto j = run({"projects", "list", "--json"});
  EXPECT_TRUE(j.out.starts_with("[\n  {\n    \"name\": \"demo\",")) << j.out;
}

// The name travels as one path segment: /, space, ; , , , é (its UTF-8 bytes) and ? are escaped,
// while $&+:=@-_.~ stay as they are. Refresh is a POST with an empty body.
TEST_F(ProjectsTest, NamesAreEscapedAsOnePathSegment) {
  portal.onPrefix("POST", "/api/projects/", [](const portal_double::Request&) {
    return portal_double::json(Json::object());
  });
  auto r = run({"projects", "refresh", "a/b c;d,é?$&+:=@-_.~"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "refreshed\n");
  auto sent = portal.requests().at(0);
  EXPECT_EQ(sent.target, "/api/projects/a%2Fb%20c%3Bd%2C%C3%A9%3F$&+:=@-_.~/refresh");
  EXPECT_EQ(sent.body, "");
}

// A trailing h and a leading sign are accepted, and the value is sent as a number. 0 prints the
// default of 6 h.
TEST_F(ProjectsTest, SwitchesSendTheirBodiesAndPrintTheirLines) {
  portal.onPrefix("PUT", "/api/projects/p/", [](const portal_double::Request&) {
    return portal_double::json(Json::object());
  });
  struct Case {
    std::vector<std::string> args;
    std::string target, body, out;
  } cases[] = {
      {{"permit", "p", "internet", "on"},
       "/api/projects/p/permissions/internet",
       R"({"on":true})",
       "p: internet on\n"},
      {{"permit", "p", "odd/perm", "off"},
       "/api/projects/p/permissions/odd%2Fperm",
       R"({"on":false})",
       "p: odd/perm off\n"},
      {{"proxy", "p", "off"},
       "/api/projects/p/proxy",
       R"({"on":false})",
       "p: caching proxy off (from the next run)\n"},
      {{"runlimit", "p", "24h"},
       "/api/projects/p/run-hours",
       R"({"hours":24})",
       "p: a run may take up to 24 h, from the next run\n"},
      {{"runlimit", "p", "+7"},
       "/api/projects/p/run-hours",
       R"({"hours":7})",
       "p: a run may take up to 7 h, from the next run\n"},
      {{"runlimit", "p", "0"},
       "/api/projects/p/run-hours",
       R"({"hours":0})",
       "p: run limit back to morvend's default (6 h), from the next run\n"},
      {{"runlimit", "p", "-3h"},
       "/api/projects/p/run-hours",
       R"({"hours":-3})",
       "p: a run may take up to -3 h, from the next run\n"},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    std::vector<std::string> args = {"projects"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    ASSERT_EQ(portal.requests().size(), 1u);
    EXPECT_EQ(portal.requests()[0].target, c.target);
    EXPECT_EQ(portal.requests()[0].body, c.body);
  }
}

// Fractions, a bare or doubled h, an empty value, a leading letter, two signs and an overflowing
// number are each exit 1, with no request.
TEST_F(ProjectsTest, BadRunLimitIsExitOneWithoutACall) {
  for (std::string h : {"1.5", "h", "12hh", "", "x1", "+-1", "99999999999999999999"}) {
    auto r = run({"projects", "runlimit", "p", h});
    EXPECT_EQ(r.code, 1) << h;
    EXPECT_EQ(r.err, "morvend projects: hours: a number, 0 (morvend's default, 6) to 168\n") << h;
  }
  EXPECT_TRUE(portal.requests().empty());
}

// The projects usage text has 16 lines. Subcommands are case-sensitive ("Show" is unknown).
// members has its own usage line, and --owner its own message. "--org o" takes its value, which
// leaves create one word short.
TEST_F(ProjectsTest, UsageErrorsExitTwoAndSendNothing) {
  const std::string projectsUsageText = usage();
  ASSERT_TRUE(projectsUsageText.starts_with("usage:\n  morvend projects list\n"));
  ASSERT_TRUE(projectsUsageText.ends_with(
      "--start   (admin) the release's run again: import, then the gate\n"));
  EXPECT_EQ(std::count(projectsUsageText.begin(), projectsUsageText.end(), '\n'), 16);
  const std::string membersUsage =
      "usage: morvend projects members <name> [add <login> | remove <login>]\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // empty: the projects usage text
  } cases[] = {
      {{"projects", "show"}, ""},
      {{"projects", "--json"}, ""},
      {{"projects", "nope", "p"}, ""},
      {{"projects", "Show", "p"}, ""},
      {{"projects", "refresh"}, ""},
      {{"projects", "members"}, ""},
      {{"projects", "permit", "p", "internet", "on", "extra"}, ""},
      {{"projects", "permit", "p", "internet", "yes"}, ""},
      {{"projects", "proxy", "p", "maybe"}, ""},
      {{"projects", "proxy", "p"}, ""},
      {{"projects", "runlimit", "p"}, ""},
      {{"projects", "runlimit", "p", "1", "2"}, ""},
      {{"projects", "quota"}, ""},
      {{"projects", "release"}, ""},
      {{"projects", "gate", "p"}, ""},
      {{"projects", "members", "p", "add"}, membersUsage},
      {{"projects", "members", "p", "add", "ana", "--admin"}, membersUsage},
      {{"projects", "members", "p", "remove", "ana", "bob"}, membersUsage},
      {{"projects", "members", "p", "kick", "ana"}, membersUsage},
      {{"projects", "members", "p", "add", "ana", "--owner"},
       "morvend projects members: projects have no owners since organizations: its organization's "
       "admins manage it "
       "(morvend orgs members <org> add <login> --admin, super admins)\n"},
      {{"projects", "create", "a"},
       "usage: morvend projects create <name> <owner/repo> [ref] [--org <org>]\n"},
      {{"projects", "create", "a", "--org", "o"},
       "usage: morvend projects create <name> <owner/repo> [ref] [--org <org>]\n"},
      {{"images"}, ""},
      {{"images", "import", "p", "t"}, ""},
      {{"images", "import", "p", "t", "a", "b"}, ""},
      {{"images", "export", "p", "t", "a"}, ""},
  };
  const std::string imagesUsage =
      "usage: morvend images import <project> <release-tag> <asset>   import a release image as a "
      "template (admin); "
      "prints the run id\n";
  for (const auto& c : cases) {
    auto r = run(c.args);
    std::string want =
        c.err.empty() ? (c.args[0] == "images" ? imagesUsage : projectsUsageText) : c.err;
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err, want) << c.args.back();
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(portal.requests().empty());
}

// Logins are padded and the added time prints in UTC without seconds. add escapes "c d" as c%20d
// and sends the member role. requests(method, prefix) picks out that PUT, and remove is a DELETE.
TEST_F(ProjectsTest, MembersListAddAndRemove) {
  portal.on("GET", "/api/projects/p/members",
            portal_double::json(Json::array({{{"login", "ana"},
                                              {"role", "member"},
                                              {"added_by", "bob"},
                                              {"added_at", "2026-11-03T21:40:00Z"}}})));
  portal.on("PUT", "/api/projects/p/members/c%20d", portal_double::json(Json::object()));
  portal.on("DELETE", "/api/projects/p/members/ana", portal_double::json(Json::object()));
  auto list = run({"projects", "members", "p"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "ana                      member  added 2026-11-03 21:40 by bob\n");
  auto json = run({"projects", "members", "--json", "p"});
  EXPECT_EQ(
      json.out,
      "[\n  {\n    \"login\": \"ana\",\n    \"role\": \"member\",\n    \"added_by\": \"bob\",\n"
      "    \"added_at\": \"2026-11-03T21:40:00Z\"\n  }\n]\n");
  auto add = run({"projects", "members", "p", "add", "c d"});
  EXPECT_EQ(add.out, "p: c d is a member\n");
  EXPECT_EQ(portal.requests("PUT", "/api/projects/p/members/").at(0).body, R"({"role":"member"})");
  auto rm = run({"projects", "members", "p", "remove", "ana"});
  EXPECT_EQ(rm.out, "p: ana removed\n");
}

// The prefix names the subcommand for members, create and images import, but show errors carry
// only "morvend projects".
TEST_F(ProjectsTest, PortalErrorsCarryTheSubcommandPrefix) {
  portal.on("GET", "/api/projects/p", portal_double::error(404, "no project p"));
  portal.on("PUT", "/api/projects/p/members/ana", portal_double::error(403, "org admins only"));
  portal.on("POST", "/api/projects", portal_double::error(409, "exists"));
  portal.on("POST", "/api/runs", portal_double::error(400, "no such asset"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"projects", "show", "p"},
       "morvend projects: 404 Not Found /api/projects/p: no project p\n"},
      {{"projects", "members", "p", "add", "ana"},
       "morvend projects members: 403 Forbidden /api/projects/p/members/ana: org admins only\n"},
      {{"projects", "create", "p", "a/b"},
       "morvend projects create: 409 Conflict /api/projects: exists\n"},
      {{"images", "import", "p", "t", "a"},
       "morvend images import: 400 Bad Request /api/runs: no such asset\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// --org takes the next word wherever it stands. A trailing --org has no value, so it becomes the
// ref and org is "". Words after ref are ignored, and the ref defaults to main.
TEST_F(ProjectsTest, CreateTakesOrgWithFlagValueAndDefaultsTheRef) {
  portal.on("POST", "/api/projects", portal_double::json(Json{{"name", "a"}}));
  struct Case {
    std::vector<std::string> args;
    std::string body, out;
  } cases[] = {
      {{"a", "acme/a", "--org", "acme"},
       R"({"name":"a","org":"acme","ref":"main","repo":"acme/a"})",
       "project a created (repo acme/a, ref main); you are a member, its organization's admins "
       "manage it\n"},
      {{"a", "b", "--org"},
       R"({"name":"a","org":"","ref":"--org","repo":"b"})",
       "project a created (repo b, ref --org); you are a member, its organization's admins manage "
       "it\n"},
      {{"--org", "o", "a", "b", "dev", "ignored"},
       R"({"name":"a","org":"o","ref":"dev","repo":"b"})",
       "project a created (repo b, ref dev); you are a member, its organization's admins manage "
       "it\n"},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    std::vector<std::string> args = {"projects", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(portal.requests().at(0).body, c.body);
  }
}

// An empty 201 answer is enough; the printed line comes from the arguments.
TEST_F(ProjectsTest, CreateNeedsNothingFromTheAnswer) {
  portal.on("POST", "/api/projects", portal_double::text("", 201));
  auto r = run({"projects", "create", "a", "b"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "project a created (repo b, ref main); you are a member, its organization's admins "
            "manage it\n");
}

// 9007199254740993 is 2^53+1, which a double cannot hold, so printing it exactly shows the id is
// not read as a float. The arguments are joined with spaces into args.
TEST_F(ProjectsTest, ImagesImportStartsAnImportRunAndPrintsOnlyItsId) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 9007199254740993LL}}));
  auto r = run({"images", "import", "demo", "v1.2", "disk.qcow2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "9007199254740993\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(portal.requests().at(0).body,
            R"({"args":"demo v1.2 disk.qcow2","kind":"image-import"})");
}

}  // namespace
