// run_wait in the process, on a clock that only moves when slept on, so the
// 10- and 30-minute limits take milliseconds.
#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpWait : public McpTest {
 protected:
  McpWait()
      : url_("MORVEND_URL", portal.url()),
        tokenFile_("MORVEND_TOKEN_FILE", (tmp / "token").string()) {
    morvend::setClock(&clock_);
  }
  ~McpWait() override { morvend::setClock(nullptr); }

  morvend::Result<Json> wait(const Json& args) { return morvend::findTool("run_wait")->run(args); }

  // Every poll answers `status`; the count is kept by the double.
  void runStays(int id, const std::string& status) {
    portal.on(
        "GET", "/api/runs/" + std::to_string(id) + "?output=0",
        portal_double::json(Json{{"id", id}, {"status", status}, {"last_line", "boot: step 3"}}));
  }
  size_t polls(int id) {
    return portal.requests("GET", "/api/runs/" + std::to_string(id) + "?").size();
  }

  morvend::FakeClock clock_;
  ScopedEnv url_, tokenFile_;
};

TEST_F(McpWait, GivesUpAtTheLimitWithANote) {
  struct Case {
    Json timeout;
    size_t polls;  // one at the start and one every 10 s until past the limit
  } cases[] = {
      {nullptr, 62}, {5000, 182}, {1800, 182}, {30, 5}, {25.9, 4}, {"30", 62}, {0, 62},
  };
  runStays(6, "running");
  for (const auto& c : cases) {
    portal.clearRequests();
    Json args = {{"id", 6}};
    if (!c.timeout.is_null()) args["timeout_s"] = c.timeout;
    auto v = wait(args);
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ(*v, Json({{"id", 6},
                        {"status", "running"},
                        {"last_line", "boot: step 3"},
                        {"note", "still going: wait again"}}));
    EXPECT_EQ(polls(6), c.polls) << c.timeout.dump();
    EXPECT_TRUE(portal.requests("GET", "/api/runs/6/explain").empty());
  }
}

TEST_F(McpWait, AnEndedRunIsAnsweredAfterOnePollWithItsDigestUnlessPassed) {
  runStays(1, "passed");
  portal.on("GET", "/api/runs/2?output=0",
            portal_double::json(Json{{"id", 2}, {"status", "failed"}, {"error", "boot failed"}}));
  portal.on("GET", "/api/runs/2/explain",
            portal_double::json(Json{{"scenarios", {{{"name", "boot"}}}}}));
  runStays(3, "cancelled");
  portal.on("GET", "/api/runs/3/explain", portal_double::error(500, "no digest"));

  EXPECT_EQ(*wait({{"id", 1}}), Json({{"id", 1}, {"status", "passed"}, {"error", ""}}));
  EXPECT_EQ(*wait({{"id", "2"}}), Json({{"id", 2},
                                        {"status", "failed"},
                                        {"error", "boot failed"},
                                        {"explain", {{"scenarios", {{{"name", "boot"}}}}}}}));
  EXPECT_EQ(*wait({{"id", 3}}),
            Json({{"id", 3}, {"status", "cancelled"}, {"error", ""}, {"explain", nullptr}}));
  EXPECT_EQ(polls(1) + polls(2) + polls(3), 3u);
  EXPECT_TRUE(portal.requests("GET", "/api/runs/1/explain").empty());
}

TEST_F(McpWait, FollowsARunUntilItEndsAndFailsOnAPortalError) {
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "queued"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "running"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "partial"}}));
  portal.on("GET", "/api/runs/4/explain", portal_double::json(Json::object()));
  auto start = clock_.now();
  EXPECT_EQ(*wait({{"id", 4}}),
            Json({{"id", 4}, {"status", "partial"}, {"error", ""}, {"explain", Json::object()}}));
  EXPECT_EQ(clock_.now() - start, std::chrono::seconds(20));

  portal.on("GET", "/api/runs/5?output=0", portal_double::error(404, "no run #5"));
  auto failed = wait({{"id", 5}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "404 Not Found /api/runs/5?output=0: no run #5");
}

}  // namespace
