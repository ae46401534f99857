// run_wait in the process, on a clock that only moves when slept on, so the
// 10- and 30-minute limits take milliseconds.
#include <cstdint>
#include <functional>
#include <stop_token>

#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpWait : public McpTest {
 protected:
  // The value as the answer writes it: the digest is passed on as text.
  morvend::Result<Json> wait(const Json& args, const morvend::ToolCall& call = {}) {
    // The context reads its token from a file under tmp and uses the fake clock, so sleeps only
    // advance that clock.
    auto ctx = testContext(io_, clock_, portal.url(), (tmp / "token").string());
    ctx.portal.clientKind = "mcp";
    // Calls the catalogue's run_wait directly, without the JSON-RPC layer.
    auto v = morvend::findTool("run_wait")->run(ctx, args, call);
    // A failure is handed back as it is, unparsed.
    if (!v) return v;
    return Json::parse(morvend::writeJson(*v));
  }

  // A call whose progress is kept here; `onReport` runs after each report.
  morvend::ToolCall reporting(std::function<void()> onReport = [] {}) {
    return morvend::ToolCall(
        stop_.get_token(), [this, onReport](int64_t done, int64_t total, const std::string& m) {
          // Each report is kept in the same shape as a progress notification, so tests can compare
          // whole lists.
          reports_.push_back({{"progress", done}, {"total", total}, {"message", m}});
          onReport();
        });
  }

  // Every poll answers `status`; the count is kept by the double.
  void runStays(int id, const std::string& status) {
    // Polls ask for the run with output=0; only that target is answered here, so any other read of
    // the run is a test failure.
    portal.on(
        "GET", "/api/runs/" + std::to_string(id) + "?output=0",
        portal_double::json(Json{{"id", id}, {"status", status}, {"last_line", "boot: step 3"}}));
  }
  size_t polls(int id) {
    // The "?" counts only polls: it keeps out /explain fetches, and it keeps run 1 from matching
    // run 12.
    return portal.requests("GET", "/api/runs/" + std::to_string(id) + "?").size();
  }

  morvend::FakeClock clock_;
  CapturedIo io_;
  std::stop_source stop_;  // the host's cancel
  // Filled by reporting(), in call order.
  std::vector<Json> reports_;
};

TEST_F(McpWait, GivesUpAtTheLimitWithANote) {
  struct Case {
    Json timeout;
    size_t polls;  // one at the start and one every 10 s until past the limit
  } cases[] = {
      {nullptr, 62},
      {5000, 182},
      {1800, 182},
      {30, 5},
      {25.9, 4},
      {"30", 62},
      {0, 62},
      // Past any range: the default below 0, the most above it.
      {-5, 62},
      {-1e300, 62},
      {INT64_MIN, 62},
      {1e300, 182},
      {INT64_MAX, 182},
      {uint64_t{1} << 63, 182},
      {UINT64_MAX, 182},
  };
  // One handler serves every case, because requests are cleared per case and the answer never
  // changes.
  runStays(6, "running");
  for (const auto& c : cases) {
    portal.clearRequests();
    Json args = {{"id", 6}};
    // A null case leaves the key out altogether.
    if (!c.timeout.is_null()) args["timeout_s"] = c.timeout;
    auto v = wait(args);
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ(*v, Json({{"id", 6},
                        {"status", "running"},
                        {"last_line", "boot: step 3"},
                        {"note", "still going: wait again"}}));
    EXPECT_EQ(polls(6), c.polls) << c.timeout.dump();
    // A run still going is never sent for its digest.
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

  // A passed run gets no digest, and a missing error comes back as empty text.
  EXPECT_EQ(*wait({{"id", 1}}), Json({{"id", 1}, {"status", "passed"}, {"error", ""}}));
  EXPECT_EQ(*wait({{"id", "2"}}), Json({{"id", 2},
                                        {"status", "failed"},
                                        {"error", "boot failed"},
                                        {"explain", {{"scenarios", {{{"name", "boot"}}}}}}}));
  // A digest fetch that fails gives explain null, not a failed wait.
  EXPECT_EQ(*wait({{"id", 3}}),
            Json({{"id", 3}, {"status", "cancelled"}, {"error", ""}, {"explain", nullptr}}));
  EXPECT_EQ(polls(1) + polls(2) + polls(3), 3u);
  EXPECT_TRUE(portal.requests("GET", "/api/runs/1/explain").empty());
}

TEST_F(McpWait, FollowsARunUntilItEndsAndFailsOnAPortalError) {
  // Handlers answer in turn: queued, then running, then partial.
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "queued"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "running"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "partial"}}));
  portal.on("GET", "/api/runs/4/explain", portal_double::json(Json::object()));
  auto start = clock_.now();
  // "partial" ends the wait and its digest is fetched; three polls at 0, 10 and 20 s account for
  // the 20 s slept.
  EXPECT_EQ(*wait({{"id", 4}}),
            Json({{"id", 4}, {"status", "partial"}, {"error", ""}, {"explain", Json::object()}}));
  EXPECT_EQ(clock_.now() - start, std::chrono::seconds(20));

  portal.on("GET", "/api/runs/5?output=0", portal_double::error(404, "no run #5"));
  // A portal error on a poll fails the whole wait with the portal's text instead of a note.
  auto failed = wait({{"id", 5}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "404 Not Found /api/runs/5?output=0: no run #5");
}

TEST_F(McpWait, ReportsTheSecondsWaitedAfterEveryPollAndBetweenPolls) {
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "queued"}, {"last_line", "no runner"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "running"}}));
  portal.on("GET", "/api/runs/4?output=0",
            portal_double::json(Json{{"id", 4}, {"status", "passed"}}));
  ASSERT_TRUE(wait({{"id", 4}}, reporting()));
  auto report = [](int done, const std::string& message) {
    return Json{{"progress", done}, {"total", 600}, {"message", message}};
  };
  // Each 10 s sleep is split by a report at its midpoint, repeating the last message. The message
  // is "run #N status", with ": last_line" added when the poll gave one.
  EXPECT_EQ(reports_,
            std::vector<Json>({report(0, "run #4 queued: no runner"),
                               report(5, "run #4 queued: no runner"), report(10, "run #4 running"),
                               report(15, "run #4 running"), report(20, "run #4 passed")}));
}

TEST_F(McpWait, ProgressRisesAndStopsAtTheLimit) {
  runStays(6, "running");
  ASSERT_TRUE(wait({{"id", 6}, {"timeout_s", 12}}, reporting()));
  std::vector<int64_t> progress;
  for (const auto& r : reports_) {
    EXPECT_EQ(r["total"], 12);
    progress.push_back(r["progress"]);
  }
  // Polls at 0, 10 and 20 seconds; the wait's end is reported once.
  EXPECT_EQ(progress, std::vector<int64_t>({0, 5, 10, 12}));
  EXPECT_EQ(polls(6), 3u);
}

TEST_F(McpWait, ACancelEndsTheWaitAtItsNextSleepWithNoFurtherPoll) {
  runStays(6, "running");
  auto start = clock_.now();
  // Stopping from inside the first report means the stop is seen by the sleep that follows the
  // first poll.
  auto v = wait({{"id", 6}}, reporting([&] { stop_.request_stop(); }));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text, "cancelled");
  EXPECT_EQ(polls(6), 1u);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(clock_.now(), start);  // not a moment slept
}

TEST_F(McpWait, ACancelDuringAPortalCallEndsTheWaitBeforeTheNextCall) {
  // The run ends while the host cancels: its digest is not fetched.
  portal.on("GET", "/api/runs/2?output=0", [this](const portal_double::Request&) {
    // Stopping inside the handler means the poll completes first, but its ended status is not
    // acted upon.
    stop_.request_stop();
    return portal_double::json(Json{{"id", 2}, {"status", "failed"}});
  });
  auto v = wait({{"id", 2}}, reporting());
  ASSERT_FALSE(v);
  EXPECT_EQ(polls(2), 1u);
  EXPECT_TRUE(portal.requests("GET", "/api/runs/2/explain").empty());
  // A wait cancelled before it began reaches no portal at all.
  stop_ = {};
  // A fresh source, stopped before the call, so the token handed to reporting() is already
  // stopped.
  stop_.request_stop();
  EXPECT_FALSE(wait({{"id", 3}}, reporting()));
  EXPECT_EQ(polls(3), 0u);
}

}  // namespace
