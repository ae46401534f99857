// The waiting loops in this process, on a clock that only moves when slept
// on: long waits, changing runs and outages without real sleeps.
#include <gtest/gtest.h>

#include <regex>

#include "cli/clock.hpp"
#include "harness/in_process.hpp"
#include "runs/follow.hpp"

using namespace morvend_test;
using portal_double::Json;
using namespace std::chrono_literals;

namespace {

// Builds a run record with id, kind, args and status set first. Every key in extra is then written
// over it, so extra can add last_line, stalled or output, or even replace status.
Json loopRecord(int id, const std::string& status, Json extra = Json::object()) {
  Json r = {{"id", id}, {"kind", "pipeline"}, {"args", "demo main"}, {"status", status}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Turns a leading HH:MM:SS and its blank, at the start or after any newline, into "T ". The
// captured newline is put back through $1, so "09:15:02 run #7 queued\n09:15:12 x" becomes "T run
// #7 queued\nT x".
std::string withoutClock(const std::string& s) {
  static const std::regex clock(R"((^|\n)\d\d:\d\d:\d\d )");
  return std::regex_replace(s, clock, "$1T ");
}

// Reads the fake clock once, at construction, so each test can ask how far the commands slept. The
// base is given "tok\n" as the token text.
class LoopTest : public InProcessTest {
 protected:
  LoopTest() : InProcessTest("tok\n"), start_(clock.now()) {}

  std::chrono::nanoseconds waited() { return clock.now() - start_; }

 private:
  morvend::Clock::TimePoint start_;
};

// Five answers for the same target are registered in order, and the expectations need each poll to
// take the next one. "waiting for a slot" comes twice but prints once; a new reason prints again;
// running and passed add nothing to stderr. Five polls leave four sleeps, and 4 × 10s = 40s. With
// no output_bytes the size reads 0 B, and the empty detail gives no scenarios line.
TEST_F(LoopTest, WaitPrintsEachQueueReasonOnceAndPollsEveryTenSeconds) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target,
            portal_double::json(loopRecord(7, "queued", {{"last_line", "waiting for a slot"}})));
  portal.on("GET", target,
            portal_double::json(loopRecord(7, "queued", {{"last_line", "waiting for a slot"}})));
  portal.on("GET", target,
            portal_double::json(loopRecord(7, "queued", {{"last_line", "waiting for 2 VMs"}})));
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "passed")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json::object()));
  EXPECT_EQ(morvend::runWait(ctx, "7", false), 0);
  EXPECT_EQ(io.err(),
            "morvend: run #7 queued: waiting for a slot\n"
            "morvend: run #7 queued: waiting for 2 VMs\n");
  EXPECT_EQ(io.out(),
            "run #7 pipeline demo main: passed\nwhole output: morvend runs show 7 (0 B)\n");
  EXPECT_EQ(portal.requests("GET", target).size(), 5u);
  EXPECT_EQ(waited(), 40s);
}

// A queued record without last_line has no reason to print, so stderr stays empty. The cancelled
// end gives exit 1.
TEST_F(LoopTest, AQueuedRunWithoutAReasonSaysNothing) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target, portal_double::json(loopRecord(7, "queued")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "cancelled")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json::object()));
  EXPECT_EQ(morvend::runWait(ctx, "7", false), 1);
  EXPECT_EQ(io.err(), "");
}

// With stall_s 300, idle 300 is the first whole period and warns. Idle 310 is still in that period
// and stays quiet. Idle 600 starts the second period and warns again, and the run then passes with
// exit 0.
TEST_F(LoopTest, WaitWarnsOnceForEachWholeStallPeriod) {
  const std::string target = "/api/runs/7?output=0";
  auto stalled = [](int idle) {
    return loopRecord(
        7, "running",
        {{"stalled", true}, {"idle_s", idle}, {"stall_s", 300}, {"last_line", "boot: waiting"}});
  };
  portal.on("GET", target, portal_double::json(stalled(300)));
  portal.on("GET", target, portal_double::json(stalled(310)));
  portal.on("GET", target, portal_double::json(stalled(600)));
  portal.on("GET", target, portal_double::json(loopRecord(7, "passed")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json::object()));
  EXPECT_EQ(morvend::runWait(ctx, "7", false), 0);
  EXPECT_EQ(io.err(),
            "morvend: STALLED run #7: no progress for 5m0s (last: boot: waiting)\n"
            "morvend: STALLED run #7: no progress for 10m0s (last: boot: waiting)\n");
}

// After one running answer, the test expects every later poll to meet the 503. The first failure
// prints a note naming the ten-minute window. When the window runs out, the same error is printed
// under the command's prefix, with exit 1. The clock must pass ten minutes, but by no more than 30
// seconds.
TEST_F(LoopTest, WaitRidesAnOutageOfUpToTenMinutesThenGivesUp) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::error(503, "down"));
  EXPECT_EQ(morvend::runWait(ctx, "7", false), 1);
  EXPECT_EQ(
      io.err(),
      "morvend: 503 Service Unavailable /api/runs/7?output=0: down; trying again for up to 10m0s\n"
      "morvend runs wait: 503 Service Unavailable /api/runs/7?output=0: down\n");
  EXPECT_GT(waited(), 10min);
  EXPECT_LE(waited(), 10min + 30s);
}

// Only the first failure of an outage is announced; the 504 that follows is silent. The first good
// answer prints one recovery line before the normal end.
TEST_F(LoopTest, WaitGoesOnWhenThePortalAnswersAgain) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target, portal_double::error(502, "down"));
  portal.on("GET", target, portal_double::error(504, "slow"));
  portal.on("GET", target, portal_double::json(loopRecord(7, "passed")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json::object()));
  EXPECT_EQ(morvend::runWait(ctx, "7", false), 0);
  EXPECT_EQ(io.err(),
            "morvend: 502 Bad Gateway /api/runs/7?output=0: down; trying again for up to 10m0s\n"
            "morvend: the portal answers again\n");
}

// Five polls meet five detail and five pauses answers in order. Within a poll the expected lines
// give scenario results, then new pauses, then the run's status. A scenario with an empty result
// is not announced, and boot's 61.5s prints as 1m1s. The pause seen on polls two and three, gone
// on four and back on five, is announced once. The failed end adds the explain hint and exits 1.
TEST_F(LoopTest, EventsAnnounceEachChangeOnce) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target, portal_double::json(loopRecord(7, "queued")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::json(loopRecord(7, "failed")));
  auto scenario = [](std::string result, std::string error = "") {
    return Json{{"scenarios",
                 {{{"scenario", "boot"}, {"result", "PASS"}, {"took_s", 61.5}},
                  {{"scenario", "net"}, {"result", result}, {"error", error}, {"took_s", 5}}}}};
  };
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json{{"scenarios", Json::array()}}));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(scenario("")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(scenario("")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(scenario("")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(scenario("FAIL", "no route")));
  Json paused = Json::array({{{"scenario", "net"}, {"step", "approve"}}});
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(Json::array()));
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(paused));
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(paused));
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(Json::array()));
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(paused));
  EXPECT_EQ(morvend::runsWaitEvents(ctx, "7"), 1);
  EXPECT_EQ(withoutClock(io.out()),
            "T run #7 queued\n"
            "T scenario boot PASS in 1m1s\n"
            "T scenario net paused at approve: morvend runs decide 7 net continue|stop\n"
            "T run #7 running\n"
            "T scenario net FAIL in 5s: no route\n"
            "T run #7 failed\n"
            "next: morvend runs explain 7\n");
  EXPECT_EQ(waited(), 40s);
}

// The first poll already says running, and that status is not printed; only the later change to
// passed is. The 503 between them is ridden out, with a note and a recovery line on stderr.
TEST_F(LoopTest, EventsOfARunAlreadyRunningStartQuietly) {
  const std::string target = "/api/runs/7?output=0";
  portal.on("GET", target, portal_double::json(loopRecord(7, "running")));
  portal.on("GET", target, portal_double::error(503, "down"));
  portal.on("GET", target, portal_double::json(loopRecord(7, "passed")));
  portal.on("GET", "/api/runs/7/detail", portal_double::json(Json::object()));
  portal.on("GET", "/api/runs/7/pauses", portal_double::json(Json::array()));
  EXPECT_EQ(morvend::runsWaitEvents(ctx, "7"), 0);
  EXPECT_EQ(withoutClock(io.out()), "T run #7 passed\n");
  EXPECT_EQ(
      io.err(),
      "morvend: 503 Service Unavailable /api/runs/7?output=0: down; trying again for up to 10m0s\n"
      "morvend: the portal answers again\n");
}

// Watch fetches the full record and prints only what was added since the last poll: a\n, then
// nothing, then b, then \nc\n. A blank line and the final status follow. Four polls with three
// three-second sleeps make 9s.
TEST_F(LoopTest, WatchPrintsOnlyNewBytesEveryThreeSeconds) {
  portal.on("GET", "/api/runs/3",
            portal_double::json(loopRecord(3, "running", {{"output", "a\n"}})));
  portal.on("GET", "/api/runs/3",
            portal_double::json(loopRecord(3, "running", {{"output", "a\n"}})));
  portal.on("GET", "/api/runs/3",
            portal_double::json(loopRecord(3, "running", {{"output", "a\nb"}})));
  portal.on("GET", "/api/runs/3",
            portal_double::json(loopRecord(3, "passed", {{"output", "a\nb\nc\n"}})));
  EXPECT_EQ(morvend::runsWatch(ctx, "3"), 0);
  EXPECT_EQ(io.out(), "a\nb\nc\n\nrun #3: passed\n");
  EXPECT_EQ(waited(), 9s);
}

// Unlike wait, watch does not ride out an outage. The first 502 ends it with exit 1, after the
// bytes already printed.
TEST_F(LoopTest, WatchEndsOnTheFirstFailedPoll) {
  portal.on("GET", "/api/runs/3",
            portal_double::json(loopRecord(3, "running", {{"output", "a\n"}})));
  portal.on("GET", "/api/runs/3", portal_double::error(502, "down"));
  EXPECT_EQ(morvend::runsWatch(ctx, "3"), 1);
  EXPECT_EQ(io.out(), "a\n");
  EXPECT_EQ(io.err(), "morvend runs watch: 502 Bad Gateway /api/runs/3: down\n");
}

}  // namespace
