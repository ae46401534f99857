// `morvend mcp` against what hosts and the portal really send: bad Unicode
// in a line or an argument, and answers whose body breaks off.
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpWire : public McpTest {};

// Four lines, each broken in a different place: the first only in an extra key, which does not
// stop the ping; an id that is a lone surrogate escape, which comes back still escaped; a lone
// surrogate escape and a cut multi-byte sequence inside method names, which reach the not-found
// message with fffd in their place, two of them for the two cut bytes.
TEST_F(McpWire, LinesWithBadUnicodeAreAnsweredUnderTheirId) {
  // The replacement character's UTF-8 bytes, expected wherever the input was not valid text.
  const std::string fffd = "\xEF\xBF\xBD";
  auto r = serve({
      "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"ping\",\"note\":\"caf\xE9\"}",
      R"({"jsonrpc":"2.0","id":"\ud800","method":"ping"})",
      R"({"jsonrpc":"2.0","id":6,"method":"x\udc00y"})",
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"z\xF0\x9F\"}",
  });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":\"\\ud800\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32601,\"message\":\"method not found: x" +
                fffd +
                "y\"},\"id\":6,\"jsonrpc\":\"2.0\"}\n"
                "{\"error\":{\"code\":-32601,\"message\":\"method not found: z" +
                fffd + fffd + "\"},\"id\":7,\"jsonrpc\":\"2.0\"}\n");
}

// Ids made of raw bad bytes, including one inside a key of an object nested in an array id, are
// echoed with fffd at each bad place. The third request calls run_status through the portal, so a
// full tool answer follows such an id.
TEST_F(McpWire, IdBytesThatAreNotUtf8AreEchoedAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  portal.on("GET", "/api/runs/4", portal_double::json(Json{{"id", 4}, {"status", "passed"}}));
  auto r = serve({
      "{\"jsonrpc\":\"2.0\",\"id\":\"a\xFFz\",\"method\":\"ping\"}",
      "{\"jsonrpc\":\"2.0\",\"id\":[\"\xC0\xAF\",{\"k\xE9\":1}],\"method\":\"nope\"}",
      "{\"jsonrpc\":\"2.0\",\"id\":\"\xF0\x9F\",\"method\":\"tools/call\","
      "\"params\":{\"name\":\"run_status\",\"arguments\":{\"id\":4}}}",
  });
  EXPECT_EQ(r.code, 0);
  const std::string lines[] = {
      "{\"id\":\"a" + fffd + "z\",\"jsonrpc\":\"2.0\",\"result\":{}}",
      "{\"error\":{\"code\":-32601,\"message\":\"method not found: nope\"},\"id\":[\"" + fffd +
          fffd + "\",{\"k" + fffd + "\":1}],\"jsonrpc\":\"2.0\"}",
      "{\"id\":\"" + fffd + fffd + "\",\"jsonrpc\":\"2.0\",\"result\":",
  };
  std::vector<std::string> out;
  // Splits the output into lines at each newline.
  for (size_t from = 0; from < r.out.size();) {
    size_t nl = r.out.find('\n', from);
    out.push_back(r.out.substr(from, nl - from));
    from = nl + 1;
  }
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(out[0], lines[0]);
  EXPECT_EQ(out[1], lines[1]);
  // Only the head of the third line is fixed, up to where the tool's result begins.
  EXPECT_TRUE(out[2].starts_with(lines[2])) << out[2];
  // Every line is JSON that a strict reader takes: valid UTF-8 throughout.
  for (const auto& l : out) EXPECT_FALSE(Json::parse(l, nullptr, false).is_discarded()) << l;
}

TEST_F(McpWire, ToolArgumentsWithBadUnicodeReachThePortalReplaced) {
  // The route is the argument after repair, percent-encoded: the lone surrogate escape and the bad
  // byte each became fffd, whose three bytes appear as %EF%BF%BD.
  portal.on("GET", "/api/projects/a%EF%BF%BDb%EF%BF%BD", portal_double::json(Json{{"name", "x"}}));
  auto r =
      serve({R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
             "\"params\":{\"name\":\"project_show\",\"arguments\":{\"name\":\"a\\udfffb\xC0\"}}}"});
  EXPECT_EQ(r.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":"
            "\"{\\\"name\\\":\\\"x\\\"}\",\"type\":\"text\"}],"
            "\"structuredContent\":{\"name\":\"x\"}}}\n");
  EXPECT_EQ(portal.requests().size(), 1u);
}

// Half a file is not handed on as the file: the agent is told the answer
// broke off, and can ask again.
TEST_F(McpWire, EvidenceReadOfABodyCutShortIsAnError) {
  auto r = portal_double::text("line one\nline two\n", 200, "application/octet-stream");
  // The body is 18 bytes (two 8-byte lines, each with a newline), and the double stops after 9, so
  // the tool must report 9 of 18 rather than pass on the part it got.
  r.cutAfter = 9;
  portal.on("GET", "/api/runs/3/evidence/boot/serial.log", r);
  EXPECT_EQ(
      toolError("evidence_read", Json{{"id", "3"}, {"scenario", "boot"}, {"file", "serial.log"}}),
      "Get \"" + portal.url() +
          "/api/runs/3/evidence/boot/serial.log\": answer cut at 9 of 18 bytes");
}

}  // namespace
