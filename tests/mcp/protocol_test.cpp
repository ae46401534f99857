// The JSON-RPC side of `morvend mcp`: framing, ids, methods and error codes.
#include <map>

#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

// Adds nothing to McpTest; it only groups these tests under their own name.
class McpProtocol : public McpTest {};

TEST_F(McpProtocol, AnswersEachRequestLineAndIgnoresNotifications) {
  // Empty and whitespace-only lines are skipped, and lines without an id are notifications and get
  // no answer, even a ping; a trailing "\r" and surrounding spaces are allowed, and an id of null
  // is still answered.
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
  // Each answer has its keys in sorted order: id, jsonrpc, result.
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

// "METHOD":"ping" wins over "Method":"nope" and "id":2 over "ID":1, being later in the line; the
// "id" nested inside "extra" is not a member of the request and plays no part.
TEST_F(McpProtocol, KeysMatchWithoutRegardToCaseAndTheLastCounts) {
  auto r = serve({R"({"ID":1,"Method":"nope","METHOD":"ping","id":2,"extra":[{"id":9}]})"});
  EXPECT_EQ(r.out, "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(McpProtocol, AnythingButARequestObjectIsAParseErrorWithANullId) {
  const std::string parseError =
      "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n";
  // The cases: text that is not JSON, a batch array, null, a number, a string, an unfinished
  // object, a jsonrpc that is a number, a method that is an array, and a line starting with a byte
  // order mark.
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
    // The second line has no jsonrpc member yet is answered: the member may be missing, just not
    // of the wrong type; its answer also shows the server going on after the parse error.
    auto r = serve({line, R"({"id":3,"method":"ping"})"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.out, parseError + "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}\n") << line;
  }
}

// Unknown methods get -32601, and a missing method gives an empty name; unknown tools get -32602,
// and params that are not an object, are missing, or hold arguments that are not an object make
// the tool name read as empty; the unknown notification on the last line gets no answer.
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

// With no arguments, or null ones, run_status gets an empty object and refuses it for the missing
// id; "Name" counts as name because keys match without regard to case.
TEST_F(McpProtocol, ACallWithoutArgumentsGivesTheToolAnEmptyObject) {
  const std::string refused =
      R"(,"jsonrpc":"2.0","result":{"content":[{"text":"id: a run id","type":"text"}],"isError":true}})"
      "\n";
  auto r = serve({
      R"({"id":1,"method":"tools/call","params":{"name":"run_status"}})",
      R"({"id":2,"method":"tools/call","params":{"Name":"run_status","arguments":null}})",
  });
  // The calls run side by side: their answers may come in either order.
  EXPECT_TRUE(r.out == "{\"id\":1" + refused + "{\"id\":2" + refused ||
              r.out == "{\"id\":2" + refused + "{\"id\":1" + refused)
      << r.out;
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpProtocol, InitializeEchoesTheClientsVersionElseTheDefault) {
  std::string version = run({"version"}).out;
  ASSERT_FALSE(version.empty());
  // "morvend <version>\n"
  version = version.substr(version.find(' ') + 1);
  version.pop_back();
  // Builds the whole initialize answer, keys sorted, for an id and a protocol version.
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
  // Missing params, an empty version, a number and params that are an array all get the default.
  EXPECT_EQ(r.out, expected("1", "2024-11-05") + expected("2", "2025-06-18") +
                       expected("3", "2025-06-18") + expected("4", "2025-06-18") +
                       expected("5", "2025-06-18"));

  // A version this server speaks comes back; any other (an unknown one, a
  // newer one) gets the newest it speaks, for the client to accept or not.
  struct Case {
    std::string asked, answered;
  } cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
      {"1999-01-01", "2025-06-18"}, {"2025-11-25", "2025-06-18"}, {"2025-06-18 ", "2025-06-18"},
  };
  // The version with a trailing space is not matched to "2025-06-18" as written; it gets the
  // newest version instead.
  for (const auto& c : cases) {
    auto a = serve(
        {R"({"id":1,"method":"initialize","params":{"protocolVersion":")" + c.asked + R"("}})"});
    EXPECT_EQ(a.out, expected("1", c.answered)) << c.asked;
  }
}

// What each tool tells a host about its effects, which hosts use to decide
// what needs a person's approval.
TEST_F(McpProtocol, EveryToolSaysWhatItDoesToTheWorld) {
  struct Hints {
    bool readOnly, destructive, idempotent, openWorld;
  };
  const std::map<std::string, Hints> truth = {
      {"runs_list", {true, false, true, true}},     {"run_start", {false, false, false, true}},
      {"run_status", {true, false, true, true}},    {"run_wait", {true, false, true, true}},
      {"run_explain", {true, false, true, true}},   {"run_grep", {true, false, true, true}},
      {"run_diff", {true, false, true, true}},      {"run_results", {true, false, true, true}},
      {"evidence_read", {true, false, true, true}}, {"run_decide", {false, true, false, true}},
      {"run_cancel", {false, true, true, true}},    {"project_show", {true, false, true, true}},
      {"validate", {true, false, true, false}},
  };
  // The list must hold as many tools as the table, so a tool added without a row here fails the
  // test.
  auto tools = Json::parse(serve({R"({"id":1,"method":"tools/list"})"}).out)["result"]["tools"];
  ASSERT_EQ(tools.size(), truth.size());
  for (const auto& t : tools) {
    const Hints& h = truth.at(t["name"]);
    const Json& a = t["annotations"];
    EXPECT_EQ(a["readOnlyHint"], h.readOnly) << t["name"];
    EXPECT_EQ(a["destructiveHint"], h.destructive) << t["name"];
    EXPECT_EQ(a["idempotentHint"], h.idempotent) << t["name"];
    EXPECT_EQ(a["openWorldHint"], h.openWorld) << t["name"];
    // Each title is non-empty and repeated as the annotations' title.
    EXPECT_FALSE(t["title"].get<std::string>().empty());
    EXPECT_EQ(a["title"], t["title"]);
    EXPECT_EQ(t["outputSchema"]["type"], "object") << t["name"];
  }
}

// With --read-only, the list keeps only the tools whose readOnlyHint is true; calls to the others
// get the same -32602 as a tool that does not exist, and validate still runs without reaching the
// portal.
TEST_F(McpProtocol, AReadOnlyServerOffersAndRunsOnlyTheToolsThatChangeNothing) {
  auto r = run(
      {"mcp", "--read-only"},
      {.input =
           R"({"id":1,"method":"tools/list"})"
           "\n"
           R"({"id":2,"method":"tools/call","params":{"name":"run_cancel","arguments":{"id":4}}})"
           "\n"
           R"({"id":3,"method":"tools/call","params":{"name":"run_start","arguments":{"project":"p"}}})"
           "\n"
           R"({"id":4,"method":"tools/call","params":{"name":"validate","arguments":{"path":"/nonexistent/morvend.yaml"}}})"
           "\n"});
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> lines;
  // Splits the output at each "\n", one answer per line.
  for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(r.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 4u) << r.out;
  std::vector<std::string> names;
  Json list = Json::parse(lines[0]);
  for (const auto& t : list["result"]["tools"]) {
    EXPECT_EQ(t["annotations"]["readOnlyHint"], true);
    names.push_back(t["name"]);
  }
  // The full catalogue's order, with run_start, run_decide and run_cancel left out.
  EXPECT_EQ(names, std::vector<std::string>({"runs_list", "run_status", "run_wait", "run_explain",
                                             "run_grep", "run_diff", "run_results", "evidence_read",
                                             "project_show", "validate"}));
  EXPECT_EQ(
      lines[1],
      R"({"error":{"code":-32602,"message":"unknown tool run_cancel"},"id":2,"jsonrpc":"2.0"})");
  EXPECT_EQ(
      lines[2],
      R"({"error":{"code":-32602,"message":"unknown tool run_start"},"id":3,"jsonrpc":"2.0"})");
  EXPECT_EQ(Json::parse(lines[3])["id"], 4);
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpProtocol, AWordItDoesNotKnowIsAUsageError) {
  // A misspelt --read-only must not give an agent a server that acts.
  auto r = run({"mcp", "--readonly"}, {.input = R"({"id":1,"method":"ping"})"
                                                "\n"});
  // A usage error exits with 2, writes nothing on standard output and answers no request.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "morvend mcp: unknown word \"--readonly\"\nusage: morvend mcp [--read-only]\n");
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
  // Records byte for byte: a tool's fields and its annotations' in declared
  // order, its schemas with sorted keys, and no `required` without required
  // names.
  EXPECT_NE(
      r.out.find(
          R"({"name":"run_status","title":"Run status","description":"A run's status, error and last line (no output).","inputSchema":{"properties":{"id":{"description":"run id","type":"integer"}},"required":["id"],"type":"object"},"outputSchema":{)"),
      std::string::npos)
      << r.out;
  // runs_list requires no name, so its inputSchema has no required key at all.
  EXPECT_NE(
      r.out.find(
          R"j({"name":"runs_list","title":"List runs","description":"The newest runs (id, status, kind, args, who started them), optionally of one project.","inputSchema":{"properties":{"limit":{"description":"at most this many (default 20)","type":"integer"},"project":{"description":"only this project's runs","type":"string"}},"type":"object"},"outputSchema":{)j"),
      std::string::npos)
      << r.out;
  // Annotations keep their declared order (title, readOnlyHint, destructiveHint, idempotentHint,
  // openWorldHint), not sorted, while the schemas inside have sorted keys.
  EXPECT_NE(
      r.out.find(
          R"j({"name":"validate","title":"Validate the project file","description":"Check a morvend.yaml (default ./morvend.yaml) here, without the server: its problems, or ok.","inputSchema":{"properties":{"path":{"description":"the file (default morvend.yaml)","type":"string"}},"type":"object"},)j"
          R"j("outputSchema":{"properties":{"ok":{"description":"true: the file loads and has no problems","type":"boolean"},"problems":{"description":"what is wrong, one text each, in the file's order","items":{"type":"string"},"type":"array"},"scenarios":{"description":"its scenarios, when it loads","type":"integer"}},"required":["ok","problems"],"type":"object"},)j"
          R"j("annotations":{"title":"Validate the project file","readOnlyHint":true,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false}})j"),
      std::string::npos);
  // Required names keep their listed order.
  EXPECT_EQ(answer["result"]["tools"][8]["inputSchema"]["required"],
            Json({"id", "scenario", "file"}));
  // Index 6 is run_diff and index 8, above, is evidence_read; there "id", "scenario", "file" stays
  // in its listed order, not sorted.
  EXPECT_EQ(answer["result"]["tools"][6]["inputSchema"]["required"], Json({"from", "to"}));
}

// At most 1000 levels, the request object itself counted. Deeper nesting
// once blew the stack while the request was copied.
TEST_F(McpProtocol, NestingDeeperThanAThousandLevelsIsAParseError) {
  // The request object counts as a level: params of nest(999) make 1000 levels and are answered,
  // nest(1000) makes 1001 and is refused; a depth of two million in the id or in a tool's argument
  // is refused the same way, and brackets inside a string are no nesting.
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
  // Two million levels from the portal fail the call with the parser's own message, and the server
  // answers no parse error.
  std::string deep = std::string(2000000, '[') + std::string(2000000, ']');
  portal.on("GET", "/api/runs/5/explain", portal_double::text(deep, 200, "application/json"));
  EXPECT_EQ(toolError("run_explain", {{"id", 5}}), "exceeded max depth");
  // At the limit the answer still comes through whole.
  std::string limit;
  // 1000 objects, each opened with {"a": and closed at the end after the 1, exactly the limit; the
  // text must come back byte for byte.
  for (int i = 0; i < 1000; ++i) limit += "{\"a\":";
  limit += "1" + std::string(1000, '}');
  portal.on("GET", "/api/runs/6/explain", portal_double::text(limit, 200, "application/json"));
  auto text = call("run_explain", {{"id", 6}}).value("/content/0/text"_json_pointer, std::string());
  EXPECT_TRUE(text == limit) << text.size();
}

TEST_F(McpProtocol, TheLastLineNeedsNoLineEnd) {
  // The last line ends in "\r" with no "\n" and is still answered.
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
  // The line with 15 MiB of padding is read and answered; the one with 16 MiB ends the input, so
  // the ping after it gets no answer, and the server still exits with 0 and nothing on stderr.
  auto r = run({"mcp"}, {.input = ping + big + huge + ping});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":3,\"jsonrpc\":\"2.0\","
            "\"result\":{}}\n");
}

}  // namespace
