// The JSON-RPC side of `morvend mcp`: framing, ids, methods and error codes.
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpProtocol : public McpTest {};

TEST_F(McpProtocol, AnswersEachRequestLineAndIgnoresNotifications) {
  auto r = serve({
      R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})",
      "",
      "   \t",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"ping"})",
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\r",
      R"(  {"jsonrpc":"2.0","id":null,"method":"ping","params":{}}  )",
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"id\":\"a-1\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpProtocol, EchoesIdsAsTheyWereWritten) {
  struct Case {
    std::string id, echoed;
  } cases[] = {
      {"1.50", "1.50"},
      {"12345678901234567890123", "12345678901234567890123"},
      {"-0", "-0"},
      {"1e2", "1e2"},
      {R"("a<b>&c")", R"("a\u003cb\u003e\u0026c")"},
      {R"("\u00e9 \"q\"")", R"("\u00e9 \"q\"")"},
      {R"({ "z" : [1, 2], "a" : "x y" })", R"({"z":[1,2],"a":"x y"})"},
  };
  for (const auto& c : cases) {
    auto r = serve({R"({"method":"ping","jsonrpc":"2.0","id": )" + c.id + " }"});
    EXPECT_EQ(r.out, "{\"id\":" + c.echoed + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n") << c.id;
  }
}

TEST_F(McpProtocol, KeysMatchWithoutRegardToCaseAndTheLastCounts) {
  auto r = serve({R"({"ID":1,"Method":"nope","METHOD":"ping","id":2,"extra":[{"id":9}]})"});
  EXPECT_EQ(r.out, "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(McpProtocol, AnythingButARequestObjectIsAParseErrorWithANullId) {
  const std::string parseError =
      "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n";
  for (std::string line : {
           "not json",
           R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
           "null",
           "42",
           R"("ping")",
           R"({"jsonrpc":"2.0","id":1,"method":"ping")",
           R"({"jsonrpc":2,"id":1,"method":"ping"})",
           R"({"jsonrpc":"2.0","id":1,"method":["ping"]})",
           "\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}",
       }) {
    auto r = serve({line, R"({"id":3,"method":"ping"})"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.out, parseError + "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}\n") << line;
  }
}

TEST_F(McpProtocol, UnknownMethodsAndToolsGetTheirErrorCodes) {
  auto r = serve({
      R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
      R"({"jsonrpc":"2.0","id":2,"method":"<x>&"})",
      R"({"jsonrpc":"2.0","id":3})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"run_status","arguments":[1]}})",
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":"run_status"})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call"})",
      R"({"jsonrpc":"2.0","method":"resources/list"})",
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(
      r.out,
      "{\"error\":{\"code\":-32601,\"message\":\"method not found: "
      "resources/list\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32601,\"message\":\"method not found: "
      "\\u003cx\\u003e\\u0026\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32601,\"message\":\"method not found: "
      "\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32602,\"message\":\"unknown tool "
      "nope\"},\"id\":4,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32602,\"message\":\"unknown tool \"},\"id\":5,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32602,\"message\":\"unknown tool \"},\"id\":6,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32602,\"message\":\"unknown tool \"},\"id\":7,\"jsonrpc\":\"2.0\"}\n");
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpProtocol, ACallWithoutArgumentsGivesTheToolAnEmptyObject) {
  const std::string refused =
      R"(,"jsonrpc":"2.0","result":{"content":[{"text":"id: a run id","type":"text"}],"isError":true}})"
      "\n";
  auto r = serve({
      R"({"id":1,"method":"tools/call","params":{"name":"run_status"}})",
      R"({"id":2,"method":"tools/call","params":{"Name":"run_status","arguments":null}})",
  });
  EXPECT_EQ(r.out, "{\"id\":1" + refused + "{\"id\":2" + refused);
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpProtocol, InitializeEchoesTheClientsVersionElseTheDefault) {
  std::string version = run({"version"}).out;
  ASSERT_FALSE(version.empty());
  // "morvend <version>\n"
  version = version.substr(version.find(' ') + 1);
  version.pop_back();
  auto expected = [&](const std::string& id, const std::string& protocol) {
    return "{\"id\":" + id +
           ",\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"instructions\":"
           "\"morvend runs a "
           "project's test scenarios on VMs in a lab. Start with run_start, follow with run_wait, "
           "read failures "
           "with run_explain (then run_grep, evidence_read); compare runs with "
           "run_diff.\",\"protocolVersion\":\"" +
           protocol + "\",\"serverInfo\":{\"name\":\"morvend\",\"version\":\"" + version +
           "\"}}}\n";
  };
  auto r = serve({
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})",
      R"({"jsonrpc":"2.0","id":2,"method":"initialize"})",
      R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":""}})",
      R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":20241105}})",
      R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":[1]})",
  });
  EXPECT_EQ(r.out, expected("1", "2024-11-05") + expected("2", "2025-06-18") +
                       expected("3", "2025-06-18") + expected("4", "2025-06-18") +
                       expected("5", "2025-06-18"));
}

TEST_F(McpProtocol, ToolsListShowsTheCatalogueInOrder) {
  auto r = serve({R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"});
  auto answer = Json::parse(r.out);
  std::vector<std::string> names;
  for (const auto& t : answer["result"]["tools"]) names.push_back(t["name"]);
  std::vector<std::string> catalogue = {"runs_list",     "run_start",  "run_status", "run_wait",
                                        "run_explain",   "run_grep",   "run_diff",   "run_results",
                                        "evidence_read", "run_decide", "run_cancel", "project_show",
                                        "validate"};
  EXPECT_EQ(names, catalogue);
  // Three records byte for byte: a tool's fields in declared order, its schema
  // with sorted keys, and no `required` without required names.
  EXPECT_NE(
      r.out.find(
          R"({"name":"run_status","description":"A run's status, error and last line (no output).","inputSchema":{"properties":{"id":{"description":"run id","type":"integer"}},"required":["id"],"type":"object"}})"),
      std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find(
          R"j({"name":"runs_list","description":"The newest runs (id, status, kind, args, who started them), optionally of one project.","inputSchema":{"properties":{"limit":{"description":"at most this many (default 20)","type":"integer"},"project":{"description":"only this project's runs","type":"string"}},"type":"object"}})j"),
      std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find(
          R"j({"name":"validate","description":"Check a morvend.yaml (default ./morvend.yaml) here, without the server: its problems, or ok.","inputSchema":{"properties":{"path":{"description":"the file (default morvend.yaml)","type":"string"}},"type":"object"}})j"),
      std::string::npos);
  // Required names keep their listed order.
  EXPECT_EQ(answer["result"]["tools"][8]["inputSchema"]["required"],
            Json({"id", "scenario", "file"}));
  EXPECT_EQ(answer["result"]["tools"][6]["inputSchema"]["required"], Json({"from", "to"}));
}

// At most 1000 levels, the request object itself counted. Deeper nesting
// once blew the stack while the request was copied.
TEST_F(McpProtocol, NestingDeeperThanAThousandLevelsIsAParseError) {
  auto nest = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  const std::string parseError =
      "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n";
  auto r = serve({
      R"({"id":1,"method":"ping","params":)" + nest(999) + "}",
      R"({"id":2,"method":"ping","params":)" + nest(1000) + "}",
      R"({"method":"ping","id":)" + nest(2000000) + "}",
      R"({"id":3,"method":"tools/call","params":{"name":"validate","arguments":{"path":)" +
          nest(2000000) + "}}}",
      R"({"id":4,"method":"ping","params":"[[[[{{{"})",
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n" + parseError + parseError +
                       parseError + "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(McpProtocol, APortalAnswerNestedTooDeepIsAToolError) {
  std::string deep = std::string(2000000, '[') + std::string(2000000, ']');
  portal.on("GET", "/api/runs/5/explain", portal_double::text(deep, 200, "application/json"));
  EXPECT_EQ(toolError("run_explain", {{"id", 5}}), "exceeded max depth");
  // At the limit the answer still comes through whole.
  std::string limit;
  for (int i = 0; i < 1000; ++i) limit += "{\"a\":";
  limit += "1" + std::string(1000, '}');
  portal.on("GET", "/api/runs/6/explain", portal_double::text(limit, 200, "application/json"));
  auto text = call("run_explain", {{"id", 6}}).value("/content/0/text"_json_pointer, std::string());
  EXPECT_TRUE(text == limit) << text.size();
}

TEST_F(McpProtocol, TheLastLineNeedsNoLineEnd) {
  auto r =
      run({"mcp"}, {.input = "{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\r"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":2,\"jsonrpc\":\"2.0\","
            "\"result\":{}}\n");
}

TEST_F(McpProtocol, ALineOfSixteenMebibytesEndsTheInput) {
  std::string ping = "{\"id\":1,\"method\":\"ping\"}\n";
  std::string huge =
      "{\"id\":2,\"method\":\"ping\",\"pad\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}\n";
  // Just under the limit: a long line is still read.
  std::string big =
      "{\"id\":3,\"method\":\"ping\",\"pad\":\"" + std::string(15 * 1024 * 1024, 'x') + "\"}\n";
  auto r = run({"mcp"}, {.input = ping + big + huge + ping});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":3,\"jsonrpc\":\"2.0\","
            "\"result\":{}}\n");
}

}  // namespace
