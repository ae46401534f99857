// `morvend mcp` against what hosts and the portal really send: bad Unicode
// in a line or an argument, and answers whose body breaks off.
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpWire : public McpTest {};

TEST_F(McpWire, LinesWithBadUnicodeAreAnsweredUnderTheirId) {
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

TEST_F(McpWire, ToolArgumentsWithBadUnicodeReachThePortalReplaced) {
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
  r.cutAfter = 9;
  portal.on("GET", "/api/runs/3/evidence/boot/serial.log", r);
  EXPECT_EQ(
      toolError("evidence_read", Json{{"id", "3"}, {"scenario", "boot"}, {"file", "serial.log"}}),
      "Get \"" + portal.url() +
          "/api/runs/3/evidence/boot/serial.log\": answer cut at 9 of 18 bytes");
}

}  // namespace
