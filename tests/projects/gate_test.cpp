// The release gate: the accepted words, the actions, and reading the state
// with and without waiting (waits run in-process on a fake clock).
#include <atomic>

#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"
#include "projects/projects.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Gate path of project p, release tag v1.
class GateTest : public PortalTest {
 protected:
  const std::string path = "/api/projects/p/releases/v1/gate";
};

// --force is rejected with exit 2 even though --wait and --start beside it are valid, and nothing
// is sent. Only the head and the closing bracket of the hint are checked.
TEST_F(GateTest, UnknownOptionExitsTwoBeforeAnythingIsSent) {
  auto r = run({"projects", "gate", "p", "v1", "--wait", "--force", "--start"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with(
      "morvend projects gate: unknown option \"--force\" (morvend projects gate <name> <tag> "
      "[--start | --rerun-failed] [--wait] [--json]; an old CLI? get the current one from "))
      << r.err;
  EXPECT_TRUE(r.err.ends_with(")\n"));
  EXPECT_TRUE(portal.requests().empty());
}

// Only the first action word counts: --start before --stop starts, --continue sets continue,
// --rerun-failed sets rerun_failed. --stop sends {"stop":true} alone. Actions print text even
// beside --json, and --wait after an action makes no further read.
TEST_F(GateTest, TheFirstActionWordDecidesAndSendsItsBody) {
  portal.on("POST", path, portal_double::json(Json{{"run", 77}}));
  struct Case {
    std::vector<std::string> words;
    std::string body, out;
  } cases[] = {
      {{"--start", "--stop"},
       R"({"continue":false,"rerun_failed":false})",
       "p v1: release run #77 started (import, then the gate)\n"},
      {{"fast", "--rerun-failed"},
       R"({"continue":false,"rerun_failed":true})",
       "p v1: release run #77 started (the fast stage's failed scenarios again, then the full "
       "stage)\n"},
      {{"--json", "--continue", "--start"},
       R"({"continue":true,"rerun_failed":false})",
       "p v1: release run #77 started (the full stage, after the hold)\n"},
      {{"--wait", "--stop", "--start"}, R"({"stop":true})", "p v1: gate stopped (failed)\n"},
  };
  // Each case clears the log and must send exactly one POST.
  for (const auto& c : cases) {
    portal.clearRequests();
    std::vector<std::string> args = {"projects", "gate", "p", "v1"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    ASSERT_EQ(portal.requests().size(), 1u);
    EXPECT_EQ(portal.requests()[0].method, "POST");
    EXPECT_EQ(portal.requests()[0].body, c.body);
  }
}

// A refused start or stop is exit 1 with the portal's status and message.
TEST_F(GateTest, FailedActionsAreExitOne) {
  portal.on("POST", path, portal_double::error(403, "admins only"));
  for (std::string action : {"--start", "--stop"}) {
    auto r = run({"projects", "gate", "p", "v1", action});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "morvend projects gate: 403 Forbidden " + path + ": admins only\n");
  }
}

// Reading once is exit 0 for passed, 1 for failed and 3 for every other state. A run that is
// absent or null prints as "-". "not started" adds the admin's command, and an empty state prints
// "no gate".
TEST_F(GateTest, ReadingOnceGivesTheStateAndItsExitCode) {
  struct Case {
    Json gate;
    std::string out;
    int code;
  } cases[] = {
      {{{"gate", "passed"}, {"release_run", 5}, {"fast_run", 6}, {"full_run", 7}},
       "p v1: passed (release run #5, fast #6, full #7)\n",
       0},
      {{{"gate", "failed"}, {"release_run", 5}, {"fast_run", 6}},
       "p v1: failed (release run #5, fast #6, full -)\n",
       1},
      {{{"gate", "held"}, {"release_run", 5}}, "p v1: held (release run #5, fast -, full -)\n", 3},
      {{{"gate", "not started"}},
       "p v1: not started (an admin starts it: morvend projects gate p v1 --start) (release run -, "
       "fast -, full -)\n",
       3},
      {{{"gate", ""}},
       "p v1: no gate (release_runs has no fast/full) (release run -, fast -, full -)\n",
       3},
      {{{"gate", "importing"}, {"release_run", nullptr}},
       "p v1: importing (release run -, fast -, full -)\n",
       3},
  };
  for (const auto& c : cases) {
    // A fresh double per case, so that case's answer is the only one served; each read is one GET.
    portal_double::PortalDouble fresh;
    fresh.on("GET", path, portal_double::json(c.gate));
    auto r = run({"projects", "gate", "p", "v1", "fast"}, {.env = {{"MORVEND_URL", fresh.url()}}});
    EXPECT_EQ(r.code, c.code) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(fresh.requests().size(), 1u);
  }
}

// A slash in the tag goes into the path as %2F. The record has five fields in a fixed order,
// absent runs are null and "extra" is dropped. held is still exit 3 under --json.
TEST_F(GateTest, JsonRecordHasNullsForAbsentRuns) {
  portal.on(
      "GET", "/api/projects/p/releases/v%2F2/gate",
      portal_double::json(Json{{"tag", "v/2"}, {"gate", "held"}, {"fast_run", 9}, {"extra", 1}}));
  auto r = run({"projects", "gate", "p", "v/2", "--json"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out,
            "{\n  \"tag\": \"v/2\",\n  \"gate\": \"held\",\n  \"release_run\": null,\n  "
            "\"fast_run\": 9,\n"
            "  \"full_run\": null\n}\n");
}

// A failed read is exit 3, where a failed action is exit 1.
TEST_F(GateTest, AFailedReadIsExitThree) {
  portal.on("GET", path, portal_double::error(500, "db down"));
  auto r = run({"projects", "gate", "p", "v1"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "morvend projects gate: 500 Internal Server Error " + path + ": db down\n");
  EXPECT_EQ(r.out, "");
}

// In-process: the waits sleep on a fake clock, so hours pass at once.
class GateWaitTest : public GateTest {
 protected:
  // The double's address unless a test names another portal.
  int gate(const CapturedIo& io, const morvend::Words& words, std::string url = "") {
    // The fake clock and a token file under the temp dir; url falls back to the fixture's double.
    auto ctx = testContext(io, clock, url.empty() ? portal.url() : url, (tmp / "token").string());
    ctx.env.set("MORVEND_NO_UPDATE_NOTE", "1");
    return morvend::projectGate(ctx, "p", "v1", words, false);
  }
  // The fake clock starts at the epoch, so its time since then is the total slept, here in hours:
  // three 30-second sleeps give 90 s = 1.5/60 h.
  double hoursSlept() {
    return std::chrono::duration<double, std::ratio<3600>>(clock.now().time_since_epoch()).count();
  }

  morvend::FakeClock clock;
};

// Answers registered for one path are served in turn. The 502 and held do not end --wait; only
// failed does, after four reads and three sleeps.
TEST_F(GateWaitTest, WaitsThroughUndecidedStatesAndFailedReadsUntilAVerdict) {
  portal.on("GET", path, portal_double::json(Json{{"gate", "importing"}}));
  portal.on("GET", path, portal_double::error(502, "restarting"));
  portal.on("GET", path, portal_double::json(Json{{"gate", "held"}}));
  portal.on("GET", path, portal_double::json(Json{{"gate", "failed"}, {"full_run", 3}}));
  CapturedIo io;
  EXPECT_EQ(gate(io, {"--wait"}), 1);
  EXPECT_EQ(io.out(), "p v1: failed (release run -, fast -, full #3)\n");
  EXPECT_EQ(io.err(), "");
  EXPECT_EQ(portal.requests().size(), 4u);
  EXPECT_DOUBLE_EQ(hoursSlept(), 1.5 / 60);  // three 30-second sleeps
}

// One answer serves every read. 8 h is 28800 s, which is 960 sleeps of 30 s, so there are 961
// reads counting the one at 0 s; the last state is printed and the exit is 3.
TEST_F(GateWaitTest, GivesUpAfterEightHoursWithTheLastState) {
  portal.on("GET", path, portal_double::json(Json{{"gate", "full stage"}, {"release_run", 1}}));
  CapturedIo io;
  EXPECT_EQ(gate(io, {"--wait"}), 3);
  EXPECT_EQ(io.out(), "p v1: full stage (release run #1, fast -, full -)\n");
  EXPECT_EQ(portal.requests().size(), 961u);  // at 0 s, every 30 s, and at the 8 h mark
  EXPECT_DOUBLE_EQ(hoursSlept(), 8);
}

// When the wait ends on a failed read, stdout is empty and that read's error is on stderr, exit 3.
TEST_F(GateWaitTest, WaitEndingOnAFailedReadIsExitThreeWithTheError) {
  portal.on("GET", path, portal_double::error(503, "maintenance"));
  CapturedIo io;
  EXPECT_EQ(gate(io, {"--wait"}), 3);
  EXPECT_EQ(io.out(), "");
  EXPECT_EQ(io.err(), "morvend projects gate: 503 Service Unavailable " + path + ": maintenance\n");
}

// --wait-stage reads fast stage, then a failed read, then the case's state. held, full stage and
// passed all count as the fast stage passed, exit 0; failed is exit 1. Each case makes three
// reads.
TEST_F(GateWaitTest, WaitStageFastEndsOnlyOnAFastStageVerdict) {
  struct Case {
    Json last;
    std::string out;
    int code;
  } cases[] = {
      {{{"gate", "held"}}, "p v1: fast stage passed (gate held)\n", 0},
      {{{"gate", "full stage"}, {"full_run", 8}}, "p v1: fast stage passed (gate full stage)\n", 0},
      {{{"gate", "passed"}}, "p v1: fast stage passed (gate passed)\n", 0},
      {{{"gate", "failed"}}, "p v1: the gate failed before its fast stage passed\n", 1},
  };
  for (const auto& c : cases) {
    portal_double::PortalDouble fresh;
    fresh.on("GET", path, portal_double::json(Json{{"gate", "fast stage"}, {"fast_run", 2}}));
    fresh.on("GET", path, portal_double::error(500, "oops"));
    fresh.on("GET", path, portal_double::json(c.last));
    CapturedIo io;
    EXPECT_EQ(gate(io, {"--wait-stage"}, fresh.url()), c.code);
    EXPECT_EQ(io.out(), c.out);
    EXPECT_EQ(io.err(), "") << "failed reads are not reported";
    EXPECT_EQ(fresh.requests().size(), 3u);
  }
}

}  // namespace
