// `morvend mcp` while tools run: other requests are answered meanwhile, a
// cancel stops a call and silences it, the number of calls at once is
// bounded, and the end of input waits for the calls in flight.
#include <set>

#include "mcp/mcp_live.hpp"

using namespace morvend_test;

namespace {

TEST_F(McpLive, AToolAtThePortalHoldsNoOtherRequest) {
  heldRun("/api/runs/7", {{"id", 7}, {"status", "running"}});
  portal.on("GET", "/api/runs/8", portal_double::json(Json{{"id", 8}, {"status", "passed"}}));
  auto server = start();
  server->send(toolCall(1, "run_status", {{"id", 7}}));
  gate->arrivals(1);

  server->send(ping(2));
  EXPECT_EQ(server->message(), pong(2));
  server->send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  auto list = server->message();
  EXPECT_EQ(list["id"], 3);
  EXPECT_EQ(list["result"]["tools"].size(), 13u);
  server->send(toolCall(4, "run_status", {{"id", 8}}));
  auto other = server->message();
  EXPECT_EQ(other["id"], 4);
  EXPECT_EQ(valueOf(other)["status"], "passed");

  // The first call is answered last, once the portal lets it go.
  gate->open();
  auto first = server->message();
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(valueOf(first)["status"], "running");
  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(end.lines.empty());
  EXPECT_EQ(end.err, "");
}

TEST_F(McpLive, TheEndOfInputWaitsForTheCallsInFlight) {
  heldRun("/api/runs/7", {{"id", 7}, {"status", "running"}});
  auto server = start();
  server->send(toolCall("last", "run_status", {{"id", 7}}));
  gate->arrivals(1);
  server->closeInput();
  EXPECT_FALSE(server->outputEndsWithin(std::chrono::milliseconds(300)))
      << "the server ended with a call in flight";
  gate->open();
  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  ASSERT_EQ(end.lines.size(), 1u);
  auto answer = Json::parse(end.lines[0]);
  EXPECT_EQ(answer["id"], "last");
  EXPECT_EQ(valueOf(answer)["status"], "running");
}

TEST_F(McpLive, ACancelledWaitPollsNoMoreAndIsNeverAnswered) {
  portal.on(
      "GET", "/api/runs/5?output=0",
      portal_double::json(Json{{"id", 5}, {"status", "running"}, {"last_line", "boot: step 3"}}));
  auto server = start();
  // With the cancel ignored, this wait would poll again and answer within
  // ten seconds; the test would see both.
  server->send(toolCall("w", "run_wait", {{"id", 5}, {"timeout_s", 1}}, {{"progressToken", 17}}));
  EXPECT_EQ(server->message(), Json({{"jsonrpc", "2.0"},
                                     {"method", "notifications/progress"},
                                     {"params",
                                      {{"message", "run #5 running: boot: step 3"},
                                       {"progress", 0},
                                       {"progressToken", 17},
                                       {"total", 1}}}}));
  server->send(cancel("w"));
  server->send(cancel("nobody"));
  server->send(ping(1));
  EXPECT_EQ(server->message(), pong(1));

  // A cancel of a call that has been answered changes nothing.
  portal.on("GET", "/api/runs/8", portal_double::json(Json{{"id", 8}, {"status", "passed"}}));
  server->send(toolCall(2, "run_status", {{"id", 8}}));
  EXPECT_EQ(server->message()["id"], 2);
  server->send(cancel(2));
  server->send(ping(3));
  EXPECT_EQ(server->message(), pong(3));

  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(end.lines.empty()) << end.lines[0];
  EXPECT_EQ(portal.requests("GET", "/api/runs/5?").size(), 1u);
}

TEST_F(McpLive, ACancelDuringAPortalCallSilencesTheCallAndEndsItThere) {
  heldRun("/api/runs/9?output=0", {{"id", 9}, {"status", "failed"}});
  auto server = start();
  server->send(toolCall(1, "run_wait", {{"id", 9}}));
  gate->arrivals(1);
  server->send(cancel(1));
  server->send(ping(2));
  EXPECT_EQ(server->message(), pong(2));
  gate->open();
  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(end.lines.empty()) << end.lines[0];
  // The run failed, but its digest is not fetched for a call nobody wants.
  EXPECT_TRUE(portal.requests("GET", "/api/runs/9/explain").empty());
}

TEST_F(McpLive, CallsBeyondTheMostAtOnceAreRefusedAtOnce) {
  heldRun("/api/runs/7", {{"id", 7}, {"status", "running"}});
  auto server = start();
  const int most = 16;
  for (int i = 1; i <= most; ++i) server->send(toolCall(i, "run_status", {{"id", 7}}));
  server->send(toolCall(most + 1, "run_status", {{"id", 7}}));
  auto refused = server->message();
  EXPECT_EQ(refused["id"], most + 1);
  EXPECT_EQ(refused["result"]["isError"], true);
  EXPECT_EQ(refused["result"]["content"][0]["text"],
            "busy: 16 tool calls are running, the most at once; call again when one has ended");

  gate->open();
  std::set<int> answered;
  for (int i = 1; i <= most; ++i) {
    auto answer = server->message();
    EXPECT_EQ(valueOf(answer)["status"], "running");
    answered.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), static_cast<size_t>(most));
  // Room again once they ended.
  server->send(toolCall(99, "run_status", {{"id", 7}}));
  EXPECT_EQ(valueOf(server->message())["status"], "running");
  EXPECT_EQ(server->finish().code, 0);
  EXPECT_EQ(portal.requests("GET", "/api/runs/7").size(), static_cast<size_t>(most + 1));
}

}  // namespace
