// `morvend mcp` with large answers: a call that runs out of memory fails
// alone while the server goes on, and calls that pass on large answers
// together take turns instead of multiplying their memory.
#include <set>

#include "mcp/mcp_live.hpp"

using namespace morvend_test;

namespace {

constexpr size_t MiB = size_t{1024} * 1024;

// `count` copies of an item in a JSON array text.
std::string repeated(const std::string& item, size_t count) {
  std::string s = "[";
  s.reserve(count * (item.size() + 1) + 2);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) s += ',';
    s += item;
  }
  return s + "]";
}

TEST_F(McpLive, ACallThatRunsOutOfMemoryFailsAloneAndTheServerGoesOn) {
  if (!memoryIsMeasured) GTEST_SKIP() << "the sanitizers reserve more than the limit below";
  // Far above what the server takes to serve the other calls (a few hundred
  // MiB of address space, most of it libraries, thread stacks and the
  // allocator's reserves), far below what the records of the list take.
  const size_t limit = 768 * MiB;
  heldRun("/api/runs/9", {{"id", 9}, {"status", "running"}});
  // Four million runs in 12 MiB: as records, over a gigabyte.
  portal.on("GET", "/api/runs",
            portal_double::text(R"({"runs":)" + repeated("{}", 4 * 1024 * 1024) + "}", 200,
                                "application/json"));
  portal.on("GET", "/api/runs/8", portal_double::json(Json{{"id", 8}, {"status", "passed"}}));
  auto server = start({}, limit);
  server->send(toolCall(1, "run_status", {{"id", 9}}));
  gate->arrivals(1);

  server->send(toolCall(2, "runs_list", Json::object()));
  auto failed = server->message();
  EXPECT_EQ(failed["id"], 2);
  EXPECT_EQ(failed["result"]["isError"], true);
  EXPECT_EQ(failed.value("/result/content/0/text"_json_pointer, std::string()),
            "runs_list failed: out of memory; the server goes on serving (give it more memory, "
            "or ask for less)");
  server->send(ping(3));
  EXPECT_EQ(server->message(), pong(3));
  server->send(toolCall(4, "run_status", {{"id", 8}}));
  EXPECT_EQ(valueOf(server->message())["status"], "passed");

  // The call that waited at the portal meanwhile is answered as ever.
  gate->open();
  auto first = server->message();
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(valueOf(first)["status"], "running");
  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  EXPECT_TRUE(end.lines.empty());
  EXPECT_EQ(end.err, "");
}

TEST_F(McpLive, CallsThatPassOnLargeAnswersTogetherTakeTurns) {
  // 6 MiB of small records; as a tree each call took about 25 times that,
  // and sixteen calls at once a gigabyte and more. Where memory is not
  // measured, an eighth of it still shows every answer whole, at a tenth of
  // the sanitizers' time.
  const size_t records = memoryIsMeasured ? 120000 : 15000;
  std::string results =
      R"({"scenarios":)" +
      repeated(R"({"name":"boot","ok":true,"ms":1200,"steps":[1,2,3]})", records) + "}";
  const size_t size = results.size();
  portal.on("GET", "/api/runs/5/results", portal_double::text(results, 200, "application/json"));
  // Keys sorted, as the tool passes the answer on.
  const std::string expected = nlohmann::json::parse(results).dump();
  results = std::string();
  auto server = start();
  const int calls = 16;
  for (int i = 1; i <= calls; ++i) server->send(toolCall(i, "run_results", {{"id", 5}}));
  std::set<int> answered;
  for (int i = 1; i <= calls; ++i) {
    auto line = server->line();
    ASSERT_TRUE(line) << "the server ended";
    auto answer = Json::parse(*line, nullptr, false);
    ASSERT_FALSE(answer.is_discarded());
    EXPECT_FALSE(answer["result"].contains("isError")) << line->substr(0, 300);
    EXPECT_TRUE(answer.value("/result/content/0/text"_json_pointer, std::string()) == expected);
    answered.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), static_cast<size_t>(calls));
  auto end = server->finish();
  EXPECT_EQ(end.code, 0);
  // Four calls at work at once, each holding its answer a few times over.
  if (memoryIsMeasured) {
    EXPECT_LT(end.peakMemory, 40 * size) << (end.peakMemory / MiB) << " MiB";
  }
}

TEST_F(McpLive, AtMostFourCallsWorkAtOnceTheOthersWaitAndCanBeCancelled) {
  heldRun("/api/runs/7", {{"id", 7}, {"status", "running"}});
  auto server = start();
  for (int i = 1; i <= 6; ++i) server->send(toolCall(i, "run_status", {{"id", 7}}));
  gate->arrivals(4);
  // Requests are read and answered while calls wait for their turn.
  server->send(ping(10));
  EXPECT_EQ(server->message(), pong(10));
  EXPECT_EQ(portal.requests("GET", "/api/runs/7").size(), 4u);
  server->send(cancel(6));
  // Answered after the cancel was read: the cancel reached the waiting call
  // before any turn came free.
  server->send(ping(11));
  EXPECT_EQ(server->message(), pong(11));
  gate->open();
  std::set<int> answered;
  for (int i = 1; i <= 5; ++i) answered.insert(server->message()["id"].get<int>());
  EXPECT_EQ(answered, (std::set<int>{1, 2, 3, 4, 5}));
  auto end = server->finish();
  EXPECT_TRUE(end.lines.empty()) << end.lines[0];
  // The cancelled call never reached the portal.
  EXPECT_EQ(portal.requests("GET", "/api/runs/7").size(), 5u);
}

}  // namespace
