// `morvend lsp` as an editor starts and ends it: the handshake, the exit
// codes and what it does with input it cannot take.
#include "lsp/lsp_session.hpp"

using namespace lsp_test;

namespace {

// Runs twice, without and with UTF-8 offered; the agreed positionEncoding must follow the offer.
TEST(LspProtocol, InitializeNamesTheServerAndItsCapabilities) {
  for (bool utf8 : {false, true}) {
    auto s = runSession(initialize(utf8) + shutdownAndExit());
    EXPECT_EQ(s.run.code, 0) << s.run.err;
    EXPECT_EQ(s.run.err, "");
    Json result = answer(s, 1)["result"];
    EXPECT_EQ(result["serverInfo"]["name"], "morvend");
    const Json& caps = result["capabilities"];
    EXPECT_EQ(caps["positionEncoding"], utf8 ? "utf-8" : "utf-16");
    // change 2 is the protocol's incremental sync, which didChangeRange depends on.
    EXPECT_EQ(caps["textDocumentSync"], Json::parse(R"({"openClose": true, "change": 2})"));
    EXPECT_EQ(caps["hoverProvider"], true);
    EXPECT_TRUE(caps["completionProvider"].is_object());
    // shutdown is answered with a null result, not left unanswered.
    EXPECT_EQ(answer(s, 9999), Json::parse(R"({"jsonrpc": "2.0", "id": 9999, "result": null})"));
  }
}

TEST(LspProtocol, ExitCodeTellsWhetherShutdownCameFirst) {
  std::string exitAlone = frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_EQ(runSession(initialize() + shutdownAndExit()).run.code, 0);
  // exit without shutdown before it ends with 1, whether or not initialize came first.
  EXPECT_EQ(runSession(initialize() + exitAlone).run.code, 1);
  EXPECT_EQ(runSession(exitAlone).run.code, 1);
  // An editor that goes away: the input ends.
  EXPECT_EQ(runSession(initialize()).run.code, 1);
  // shutdown followed by the end of input counts as a clean end, even with no exit.
  EXPECT_EQ(runSession(initialize() + request(5, "shutdown", nullptr)).run.code, 0);
}

TEST(LspProtocol, RequestsOutOfTurnGetTheProtocolsErrors) {
  // In order: a hover before initialize (-32002), a second initialize (-32600), an unknown method
  // (-32601), shutdown, then a hover after shutdown (-32600).
  auto s = runSession(
      request(2, "textDocument/hover", Json::object()) + initialize() +
      request(3, "initialize", Json::object()) + request(4, "workspace/symbol", Json::object()) +
      request(5, "shutdown", nullptr) + request(6, "textDocument/hover", Json::object()) +
      frame({{"jsonrpc", "2.0"}, {"method", "exit"}}));
  EXPECT_EQ(s.run.code, 0);
  EXPECT_EQ(answer(s, 2)["error"]["code"], -32002);
  EXPECT_EQ(answer(s, 3)["error"]["code"], -32600);
  EXPECT_EQ(answer(s, 4)["error"]["code"], -32601);
  EXPECT_EQ(answer(s, 4)["error"]["message"], "method not found: workspace/symbol");
  EXPECT_EQ(answer(s, 6)["error"]["code"], -32600);
}

// Input that cannot be framed ends the server cleanly with a message; a
// message that is framed but not taken gets an error answer, and the
// server goes on.
TEST(LspProtocol, BrokenFramingEndsCleanlyAndBadMessagesAreAnswered) {
  struct Case {
    const char* name;
    std::string input;
    int code;
    std::string err;  // the start of standard error
  };
  const std::string ping = request(7, "shutdown", nullptr);
  // The first six cases cannot be framed and end the server with code 1. The last two show that
  // "\n" line ends and other headers in any case are accepted, with the session carrying on
  // afterwards.
  const std::vector<Case> cases = {
      {"no Content-Length", "Content-Type: x\r\n\r\n{}", 1,
       "morvend lsp: a header without Content-Length"},
      {"a length that is not a number", "Content-Length: 12x\r\n\r\n", 1,
       "morvend lsp: Content-Length \"12x\" is not a number of bytes"},
      {"a negative length", "Content-Length: -1\r\n\r\n", 1,
       "morvend lsp: Content-Length \"-1\" is not a number of bytes"},
      {"a line that is no header", "hello\r\n\r\n", 1,
       "morvend lsp: header line \"hello\" is not \"Name: value\""},
      {"an endless header", std::string(20000, 'x'), 1,
       "morvend lsp: a header line longer than 8 KiB"},
      {"a body cut short", "Content-Length: 50\r\n\r\n{\"jsonrpc\"", 1,
       "morvend lsp: the input ended inside a message"},
      {"lines ended by \\n alone", "Content-Length: 2\n\n{}" + initialize() + ping, 0, ""},
      {"other headers, in any case",
       "content-type: application/json\r\ncontent-length: 2\r\n\r\n{}" + initialize() + ping, 0,
       ""},
  };
  for (const auto& c : cases) {
    auto s = runSession(c.input);
    EXPECT_EQ(s.run.code, c.code) << c.name << ": " << s.run.err;
    EXPECT_TRUE(s.run.err.starts_with(c.err)) << c.name << ": " << s.run.err;
  }
  // Framed, but not a message: an answer with a null id each, then the
  // session goes on.
  std::string notJson = "Content-Length: 5\r\n\r\n{oops";
  // A JSON array parses but is not a message, so it gets -32600 rather than the -32700 of text
  // that does not parse.
  std::string notObject = "Content-Length: 2\r\n\r\n[]";
  std::string badId = frame({{"jsonrpc", "2.0"}, {"id", {1}}, {"method", "shutdown"}});
  // 96 << 20 is 100663296, so hugeSize is 100663297, one byte over the limit; the message checked
  // below names this number.
  const size_t hugeSize = (size_t{96} << 20) + 1;
  std::string huge =
      "Content-Length: " + std::to_string(hugeSize) + "\r\n\r\n" + std::string(hugeSize, ' ');
  auto s = runSession(notJson + notObject + badId + huge + initialize() + ping);
  EXPECT_EQ(s.run.code, 0) << s.run.err;
  // Four error answers, then the answers to initialize and to shutdown.
  ASSERT_GE(s.messages.size(), 6u);
  // The first four messages answer the four bad frames in the order they were sent.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(s.messages[i]["id"].is_null()) << s.messages[i];
    EXPECT_EQ(s.messages[i]["error"]["code"], i == 0 ? -32700 : -32600) << s.messages[i];
  }
  EXPECT_EQ(s.messages[3]["error"]["message"],
            "a message of 100663297 bytes, more than the 96 MiB a message may have");
  EXPECT_EQ(answer(s, 7)["result"], nullptr);
}

TEST(LspProtocol, UnknownWordsAreAUsageError) {
  // An unknown argument is a usage error with exit code 2 and the usage line on standard error.
  auto r = morvend_test::runMorvend({"lsp", "--tcp"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "morvend lsp: unknown word \"--tcp\"\nusage: morvend lsp [--stdio]\n");
  // What editors' clients add is taken.
  auto s =
      morvend_test::runMorvend({"lsp", "--stdio"}, {.input = initialize() + shutdownAndExit()});
  EXPECT_EQ(s.code, 0) << s.err;
}

}  // namespace
