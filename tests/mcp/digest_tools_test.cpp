// The tools that pass the portal's digests through, read evidence and show a project.
#include <cstdint>

#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

// Adds nothing to McpTest; it only groups these tests under their own name.
class McpDigestTools : public McpTest {};

TEST_F(McpDigestTools, PassThroughToolsAskTheirPathsAndSortKeys) {
  Json explain =
      Json::parse(R"({"benchmarks":[],"id":5,"scenarios":[{"name":"boot","side":"product"}]})");
  portal.on("GET", "/api/runs/5/explain", portal_double::json(explain));
  portal.on("GET", "/api/runs/5/results",
            portal_double::json(Json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}));
  portal.on("GET", "/api/runs/4/diff/5", portal_double::json(Json{{"checks", Json::array()}}));
  // run_diff with no arguments asks this path with both ids left empty; the portal's 400 comes
  // back as a tool error naming the status, the path and the body.
  portal.on("GET", "/api/runs//diff/", portal_double::error(400, "bad run ids"));

  EXPECT_EQ(value("run_explain", {{"id", 5}}), explain);
  // The text has sorted keys at every level: {"z":1,"a":{"y":2,"b":3}} comes back as
  // {"a":{"b":3,"y":2},"z":1}.
  EXPECT_EQ(call("run_results", {{"id", 5}})["content"][0]["text"], R"({"a":{"b":3,"y":2},"z":1})");
  // A run id given as the string "5" makes the same path as the number.
  EXPECT_EQ(value("run_diff", {{"from", 4}, {"to", "5"}}), Json({{"checks", Json::array()}}));
  EXPECT_EQ(toolError("run_diff", Json::object()), "400 Bad Request /api/runs//diff/: bad run ids");
}

TEST_F(McpDigestTools, GrepBuildsItsQueryInKeyOrder) {
  // The handler answers with the query it received, so each case sees exactly what the tool asked.
  portal.onPrefix("GET", "/api/runs/8/grep?", [](const portal_double::Request& r) {
    return portal_double::json(Json{{"query", r.query}});
  });
  // Keys come in sorted order and regexp is sent as re, form-encoded (space as +, + as %2B);
  // evidence true is sent as 1, while evidence given as the number 1 is left out; a string context
  // passes as written, and a missing regexp gives an empty re.
  struct Case {
    Json args;
    std::string query;
  } cases[] = {
      {{{"id", 8}, {"regexp", "a+b (c)&d"}}, "re=a%2Bb+%28c%29%26d"},
      {{{"id", 8}, {"regexp", "x"}, {"scenario", "boot"}, {"context", 3}, {"evidence", true}},
       "context=3&evidence=1&re=x&scenario=boot"},
      {{{"id", 8}, {"regexp", "x"}, {"context", "2"}, {"evidence", 1}}, "context=2&re=x"},
      {{{"id", 8}, {"context", 0}}, "context=0&re="},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value("run_grep", c.args)["query"], c.query) << c.args.dump();
}

TEST_F(McpDigestTools, EvidenceReadCutsBytesFromTheStartOrTheEnd) {
  std::string file;
  // Digits 0 to 9 over and over, 50000 bytes, so the content shows where each cut began.
  for (int i = 0; file.size() < 50000; ++i) file += std::to_string(i % 10);
  // The scenario "boot vm" goes into the path as boot%20vm.
  portal.on("GET", "/api/runs/3/evidence/boot%20vm/serial.log",
            portal_double::text(file, 200, "application/octet-stream"));
  portal.on("GET", "/api/runs/3/evidence/boot/small.txt",
            portal_double::text("héllo\n", 200, "application/octet-stream"));
  auto args = [](Json extra) {
    Json a = {{"id", 3}, {"scenario", "boot vm"}, {"file", "serial.log"}};
    a.update(extra);
    return a;
  };
  // Default: the first 20000 bytes, marked truncated; tail: the last 20000 (from byte 30000) with
  // from_end and no truncated key; 10.5 is cut to 10; a limit at or past the size, even
  // UINT64_MAX, gives the whole file; a max_bytes of 0 and a tail that is not a boolean fall back
  // to the default.
  struct Case {
    Json extra;
    Json expected;
  } cases[] = {
      {Json::object(), {{"size", 50000}, {"text", file.substr(0, 20000)}, {"truncated", true}}},
      {{{"tail", true}}, {{"from_end", true}, {"size", 50000}, {"text", file.substr(30000)}}},
      {{{"max_bytes", 10.5}}, {{"size", 50000}, {"text", file.substr(0, 10)}, {"truncated", true}}},
      {{{"max_bytes", 999999}}, {{"size", 50000}, {"text", file}}},
      {{{"max_bytes", UINT64_MAX}}, {{"size", 50000}, {"text", file}}},
      {{{"max_bytes", 0}, {"tail", "yes"}},
       {{"size", 50000}, {"text", file.substr(0, 20000)}, {"truncated", true}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value("evidence_read", args(c.extra)), c.expected) << c.extra.dump();

  // The file is 7 bytes, since é takes two bytes in UTF-8, and comes back whole.
  EXPECT_EQ(value("evidence_read", {{"id", 3}, {"scenario", "boot"}, {"file", "small.txt"}}),
            Json({{"size", 7}, {"text", "héllo\n"}}));
  // A cut inside a character leaves the replacement character.
  EXPECT_EQ(value("evidence_read",
                  {{"id", 3}, {"scenario", "boot"}, {"file", "small.txt"}, {"max_bytes", 2}}),
            Json({{"size", 7}, {"text", "h\xef\xbf\xbd"}, {"truncated", true}}));
}

// The 'A' sits at the last byte kept and the 'B' at the first byte dropped: max_bytes of 250000 is
// held to 200000, so the text ends in 'A'.
TEST_F(McpDigestTools, EvidenceReadKeepsAtMostTwoHundredThousandBytes) {
  std::string file(300000, 'e');
  file[199999] = 'A';
  file[200000] = 'B';
  portal.on("GET", "/api/runs/3/evidence/s/f",
            portal_double::text(file, 200, "application/octet-stream"));
  Json v =
      value("evidence_read", {{"id", 3}, {"scenario", "s"}, {"file", "f"}, {"max_bytes", 250000}});
  EXPECT_EQ(v["size"], 300000);
  EXPECT_EQ(v["text"].get<std::string>().size(), 200000u);
  EXPECT_EQ(v["text"].get<std::string>().back(), 'A');
  // rfind with position 0 checks only that the error text begins with the status and path.
  EXPECT_EQ(toolError("evidence_read", {{"id", 3}, {"scenario", "s"}, {"file", "g"}})
                .rfind("404 Not Found /api/runs/3/evidence/s/g:", 0),
            0u);
}

// The key "yaml" is dropped, but "YAMLish" stays: only that exact key is left out.
TEST_F(McpDigestTools, ProjectShowLeavesOutTheProjectFile) {
  portal.on(
      "GET", "/api/projects/my%20app",
      portal_double::json(Json{
          {"name", "my app"}, {"yaml", "name: my app\n"}, {"releases", {"v1"}}, {"YAMLish", 1}}));
  portal.on("GET", "/api/projects/list", portal_double::json(Json::array({1, 2})));
  EXPECT_EQ(value("project_show", {{"name", "my app"}}),
            Json({{"YAMLish", 1}, {"name", "my app"}, {"releases", {"v1"}}}));
  // The portal answers this name with an array instead of a project object, and the tool reports
  // an error.
  EXPECT_EQ(call("project_show", {{"name", "list"}})["isError"], true);
  portal.on("GET", "/api/projects/gone", portal_double::text("null", 200, "application/json"));
  // A JSON null body is passed on as the text "null".
  EXPECT_EQ(call("project_show", {{"name", "gone"}})["content"][0]["text"], "null");
}

}  // namespace
