// The run tools against the portal double: what they send and what they give back.
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

// Empty fixture so these tests share one name; the portal double, value, toolError, serve, call
// and tmp are all used as inherited from McpTest.
class McpRunTools : public McpTest {};

// Sets output to "lots" and started_by to "ana" so each test can see which fields a tool drops or
// renames: runs_list gives started_by as "by" and leaves out output and last_line, while
// run_status keeps last_line but drops output and started_by.
Json runRecord(int id, const std::string& status, const std::string& args = "p main") {
  return Json{{"id", id},
              {"kind", "pipeline"},
              {"args", args},
              {"status", status},
              {"started_by", "ana"},
              {"output", "lots"},
              {"last_line", "boot: ok"}};
}

// A run matches a project when the first word of its args, split on any whitespace, is that name.
// So "demo main", "  demo\tv2" and "demo" match, while "other demo", "" and "demox main" do not.
TEST_F(McpRunTools, RunsListFiltersByProjectAndStopsAtTheLimit) {
  Json runs = Json::array();
  runs.push_back(runRecord(9, "running", "demo main"));
  runs.push_back(runRecord(8, "passed", "other demo"));
  runs.push_back(runRecord(7, "failed", ""));
  runs.push_back(runRecord(6, "passed", "  demo\tv2"));
  runs.push_back(runRecord(5, "passed", "demox main"));
  runs.push_back(runRecord(4, "partial", "demo"));
  runs.push_back(runRecord(3, "passed", "demo"));
  // Only run 9 carries stalled; every other run comes back with stalled false.
  runs[0]["stalled"] = true;
  // Twenty-five extra runs make 32 in all, more than the default limit of 20.
  for (int i = 0; i < 25; ++i) runs.push_back(runRecord(100 + i, "passed", "bulk"));
  portal.on("GET", "/api/runs", portal_double::json(Json{{"runs", runs}}));

  // Runs keep the portal's order and the list stops after the first three matches (9, 6, 4), so
  // run 3 is left out.
  Json three = value("runs_list", {{"project", "demo"}, {"limit", 3}});
  EXPECT_EQ(three, Json::parse(R"([
    {"args":"demo main","by":"ana","id":9,"kind":"pipeline","stalled":true,"status":"running"},
    {"args":"  demo\tv2","by":"ana","id":6,"kind":"pipeline","stalled":false,"status":"passed"},
    {"args":"demo","by":"ana","id":4,"kind":"pipeline","stalled":false,"status":"partial"}])"));

  // A limit that is text ("5") or negative falls back to 20. A fractional one is cut down (2.9
  // gives 2). A limit of 100 returns all 32 runs, and the project filter applies before the limit
  // (25 bulk runs under a limit of 30).
  struct Case {
    Json args;
    size_t count;
  } cases[] = {
      {Json::object(), 20},  {{{"limit", "5"}}, 20}, {{{"limit", 2.9}}, 2},
      {{{"limit", -1}}, 20}, {{{"limit", 100}}, 32}, {{{"project", "bulk"}, {"limit", 30}}, 25},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value("runs_list", c.args).size(), c.count) << c.args.dump();
  // The first request carries the client kind and the fixture's token as a bearer header.
  EXPECT_EQ(portal.requests()[0].header("X-Morvend-Client"), "mcp");
  EXPECT_EQ(portal.requests()[0].header("Authorization"), "Bearer tok-123");
}

TEST_F(McpRunTools, RunStartBuildsItsArgsAndReadsTheNewRun) {
  // The start answer gives its id under "ID", yet the follow-up read goes to /api/runs/42, so that
  // key is read too.
  portal.on("POST", "/api/runs", portal_double::json(Json{{"ID", 42}}));
  Json queued = runRecord(42, "queued");
  queued["last_line"] = "waiting for 2 test VMs";
  portal.on("GET", "/api/runs/42", portal_double::json(queued));
  // A non-empty "only" wins over full ("p only=a,b" has no "full"). Full counts only as a boolean
  // true; the text "true" is ignored. A numeric ref is written as its digits.
  struct Case {
    Json args;
    std::string sent;
  } cases[] = {
      {{{"project", "p"}, {"only", "a,b"}, {"full", true}}, "p only=a,b"},
      {{{"project", "p"}, {"ref", "v2"}, {"full", true}}, "p v2 full"},
      {{{"project", "p"}, {"full", "true"}}, "p"},
      {{{"project", "p"}, {"ref", 7}}, "p 7"},
  };
  for (const auto& c : cases) {
    // Clearing the log means each case sees just its own start request.
    portal.clearRequests();
    EXPECT_EQ(value("run_start", c.args),
              Json::parse(R"({"id":42,"status":"queued","waiting":"waiting for 2 test VMs"})"));
    auto sent = portal.requests("POST", "/api/runs");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compact with its keys sorted, so "args" comes before "kind".
    EXPECT_EQ(sent[0].body, R"({"args":")" + c.sent + R"(","kind":"pipeline"})");
  }
}

TEST_F(McpRunTools, RunStartIgnoresAFailedReadButNotAFailedStart) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 5}}));
  // Two handlers on one route answer calls in turn: the first start gets id 5 and the second gets
  // the 403.
  portal.on("POST", "/api/runs", portal_double::error(403, "no right to start runs of p"));
  portal.on("GET", "/api/runs/5", portal_double::error(500, "db down"));
  // The read fails with 500, but the start still counts: status and waiting come back as empty
  // text.
  EXPECT_EQ(value("run_start", {{"project", "p"}}),
            Json::parse(R"({"id":5,"status":"","waiting":""})"));
  // A failed start is a tool error, formatted as code, reason, path, then the portal's message.
  EXPECT_EQ(toolError("run_start", {{"project", "p"}}),
            "403 Forbidden /api/runs: no right to start runs of p");
}

TEST_F(McpRunTools, RunStatusTakesTheIdAsNumberOrText) {
  Json rec = runRecord(12, "running");
  rec["stalled"] = true;
  rec["idle_s"] = 30;
  rec["error"] = "runner slow";
  portal.on("GET", "/api/runs/12", portal_double::json(rec));
  portal.on("GET", "/api/runs/13", portal_double::json(runRecord(13, "passed")));
  Json expected = Json::parse(
      R"({"args":"p main","error":"runner slow","id":12,"idle_s":30,"kind":"pipeline","last_line":"boot: ok","stalled":true,"status":"running"})");
  EXPECT_EQ(value("run_status", {{"id", 12}}), expected);
  EXPECT_EQ(value("run_status", {{"id", "12"}}), expected);
  // 12.7 is cut to 12, so all three forms reach the same path, as the count of three requests
  // below confirms.
  EXPECT_EQ(value("run_status", {{"id", 12.7}}), expected);
  // A record with no idle_s still gets the key, set to null.
  EXPECT_TRUE(value("run_status", {{"id", 13}})["idle_s"].is_null());
  EXPECT_EQ(portal.requests("GET", "/api/runs/12").size(), 3u);
}

TEST_F(McpRunTools, ABadIdIsRefusedBeforeAnythingIsSent) {
  // Text containing a slash or a question mark, empty text, a boolean and null are all refused the
  // same way by each of the four tools.
  for (const Json& id : {Json("1/cancel"), Json("1?x=1"), Json(""), Json(true), Json(nullptr)}) {
    for (std::string tool : {"run_status", "run_cancel", "run_results", "run_wait"}) {
      EXPECT_EQ(toolError(tool, {{"id", id}}), "id: a run id") << tool << " " << id.dump();
    }
  }
  EXPECT_EQ(toolError("run_status", Json::object()), "id: a run id");
  // The refusal happens before any request, so the portal log stays empty.
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpRunTools, NamesStayOneSegmentOfThePath) {
  // Catch-all 404 handlers let every call complete and be logged, whatever path it builds.
  portal.onPrefix("GET", "/api/",
                  [](const portal_double::Request&) { return portal_double::error(404, "no"); });
  portal.onPrefix("POST", "/api/",
                  [](const portal_double::Request&) { return portal_double::error(404, "no"); });
  toolError("run_cancel", {{"id", ".."}});
  toolError("run_status", {{"id", "1#x"}});
  toolError("run_diff", {{"from", ".."}, {"to", "a b"}});
  toolError("project_show", {{"name", "../users"}});
  toolError("evidence_read", {{"id", "3"}, {"scenario", "."}, {"file", ".."}});
  // A dot word is one segment on the wire too: sent as it is, never folded.
  std::vector<std::string> targets;
  for (const auto& r : portal.requests()) targets.push_back(r.method + " " + r.target);
  // A slash inside a name is encoded (%2F) and so are '#' and space, but "." and ".." pass through
  // unchanged. A bare ".." is accepted as an id because it has no slash.
  EXPECT_EQ(targets,
            (std::vector<std::string>{"POST /api/runs/../cancel", "GET /api/runs/1%23x",
                                      "GET /api/runs/../diff/a%20b", "GET /api/projects/..%2Fusers",
                                      "GET /api/runs/3/evidence/./.."}));
}

TEST_F(McpRunTools, PortalFailuresComeBackAsToolErrors) {
  portal.on("POST", "/api/runs/9/cancel", portal_double::error(409, "run #9 has ended"));
  auto r = serve(
      {R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"run_cancel","arguments":{"id":9}}})"});
  // A portal failure still ends the server normally; it arrives as a result with isError true, not
  // as a JSON-RPC error.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "{\"id\":\"c\",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"409 Conflict "
            "/api/runs/9/cancel: run "
            "#9 has ended\",\"type\":\"text\"}],\"isError\":true}}\n");

  // Points the token file at a path that does not exist, so the call fails before it reaches the
  // portal.
  auto noToken = call("run_status", {{"id", 1}},
                      {.env = {{"MORVEND_TOKEN_FILE", (tmp / "missing").string()}}});
  EXPECT_EQ(noToken["isError"], true);
  // rfind at position 0 checks only that the text starts with the hint.
  EXPECT_EQ(noToken["content"][0]["text"].get<std::string>().rfind(
                "no API token: create one in the portal", 0),
            0u)
      << noToken.dump();
}

TEST_F(McpRunTools, DecideAndCancelSendTheirRequests) {
  portal.on("POST", "/api/runs/4/decide", portal_double::json(Json{{"whatever", 1}}));
  portal.on("POST", "/api/runs/4/cancel", portal_double::text("", 204));
  // Decide ignores the body of the portal's answer, and cancel accepts an empty 204; both give
  // {"ok":true}.
  EXPECT_EQ(value("run_decide", {{"id", 4}, {"scenario", "boot"}, {"decision", "continue"}}),
            Json({{"ok", true}}));
  EXPECT_EQ(value("run_cancel", {{"id", "4"}}), Json({{"ok", true}}));
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, R"({"decision":"continue","scenario":"boot"})");
  // Cancel sends no body at all.
  EXPECT_EQ(reqs[1].body, "");
}

TEST_F(McpRunTools, ToolValuesAreCompactSortedAndEscaped) {
  Json rec = runRecord(3, "failed", "p <main> & more");
  rec["error"] = "x\u2028y";
  portal.on("GET", "/api/runs/3", portal_double::json(rec));
  auto r = serve(
      {R"({"id":1,"method":"tools/call","params":{"name":"run_status","arguments":{"id":3}}})"});
  EXPECT_EQ(
      r.out,
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"args\":\"p \\u003cmain\\u003e \\u0026 more\",\"error\":\"x\\u2028y\",\"id\":3,\"idle_s\":null,\"kind\":\"pipeline\",\"last_line\":\"boot: ok\",\"stalled\":false,\"status\":\"failed\"}","type":"text"}],)"
      R"("structuredContent":{"args":"p \u003cmain\u003e \u0026 more","error":"x\u2028y","id":3,"idle_s":null,"kind":"pipeline","last_line":"boot: ok","stalled":false,"status":"failed"}}})"
      "\n");
}

}  // namespace
