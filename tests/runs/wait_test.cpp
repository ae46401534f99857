// Black-box: runs wait / wait --events / watch / start --wait against runs
// that have ended by the first poll.
#include <regex>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Builds a run record whose extra keys overwrite the defaults. output_bytes 2048 prints as 2 KB in
// the whole-output line.
Json waitRecord(int id, const std::string& status, Json extra = Json::object()) {
  Json r = {{"id", id},
            {"kind", "pipeline"},
            {"args", "demo main"},
            {"status", status},
            {"output_bytes", 2048}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Detail with two passed scenarios: 130.9 seconds prints as 2m10s, cut rather than rounded, and
// 182 as 3m2s.
Json twoScenarios() {
  return Json{{"scenarios",
               {{{"scenario", "boot"}, {"result", "PASS"}, {"took_s", 130.9}},
                {{"scenario", "reboot"}, {"result", "PASS"}, {"took_s", 182}}}}};
}

// Digest for run 12: partial, with one project-side failure and no baseline, so the text form ends
// with a more hint and no diff.
const char* shortDigest = R"({"id":12,"project":"demo","status":"partial","passed":1,"failed":1,
  "failures":[{"scenario":"net","result":"FAIL","side":"project"}]})";

// Event lines start with the local time; tests compare them without it.
std::string withoutClock(const std::string& s) {
  static const std::regex clock(R"((^|\n)\d\d:\d\d:\d\d )");
  return std::regex_replace(s, clock, "$1T ");
}

class WaitTest : public PortalTest {};

// A passed run never asks for the digest. It prints the run line, one scenarios line from detail,
// and the output size.
TEST_F(WaitTest, APassedRunPrintsRunLineScenariosAndOutputSize) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "passed")));
  portal.on("GET", "/api/runs/12/detail", portal_double::json(twoScenarios()));
  auto r = run({"runs", "wait", "12"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: passed\n"
            "scenarios: boot PASS 2m10s, reboot PASS 3m2s\n"
            "whole output: morvend runs show 12 (2 KB)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(portal.requests("GET", "/api/runs/12/explain").empty());
}

// A failed or partial run prints the digest in place of the run and scenarios lines, and skips
// detail. The output line still follows, and partial exits 3.
TEST_F(WaitTest, AFailedOrPartialRunPrintsTheDigestThenTheOutputLine) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "partial")));
  portal.on("GET", "/api/runs/12/explain",
            portal_double::text(shortDigest, 200, "application/json"));
  auto r = run({"runs", "wait", "12"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(r.out,
            "run #12 demo: partial, 1 scenario(s) passed, 1 not\n"
            "\nnet: FAIL, project's side\n"
            "\nmore: morvend runs grep 12 <regexp> [--scenario s] [--evidence]; morvend runs "
            "evidence 12 <scenario> <file>\n"
            "whole output: morvend runs show 12 (2 KB)\n");
  EXPECT_TRUE(portal.requests("GET", "/api/runs/12/detail").empty());
}

// When the digest call fails, wait falls back to the passed form without a word. The run's error
// goes in brackets, stderr stays empty, and failed exits 1.
TEST_F(WaitTest, ADigestThatFailsFallsBackToThePassedForm) {
  portal.on("GET", "/api/runs/12?output=0",
            portal_double::json(waitRecord(12, "failed", {{"error", "runner lost"}})));
  portal.on("GET", "/api/runs/12/explain", portal_double::error(500, "explain broke"));
  portal.on("GET", "/api/runs/12/detail", portal_double::json(twoScenarios()));
  auto r = run({"runs", "wait", "12"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: failed (runner lost)\n"
            "scenarios: boot PASS 2m10s, reboot PASS 3m2s\n"
            "whole output: morvend runs show 12 (2 KB)\n");
  EXPECT_EQ(r.err, "");
}

// A cancelled run skips the digest, and a refused detail only drops the scenarios line, with no
// error shown.
TEST_F(WaitTest, ACancelledRunGetsNoDigestAndAMissingDetailOnlyShortensIt) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "cancelled")));
  portal.on("GET", "/api/runs/12/detail", portal_double::error(503, "busy"));
  auto r = run({"runs", "wait", "12"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: cancelled\nwhole output: morvend runs show 12 (2 KB)\n");
  EXPECT_TRUE(portal.requests("GET", "/api/runs/12/explain").empty());
}

// --output may come after other words. It fetches the full record and prints the output as sent,
// with no newline added, in place of the digest or summary. A failure of that second call ends
// with exit 1 and the error.
TEST_F(WaitTest, OutputPrintsTheRunLineAndTheWholeOutput) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "partial")));
  portal.on("GET", "/api/runs/12",
            portal_double::json(waitRecord(12, "partial", {{"output", "== boot\nok"}})));
  auto r = run({"runs", "wait", "12", "x", "--output"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "run #12 pipeline demo main: partial\n== boot\nok");
  EXPECT_TRUE(portal.requests("GET", "/api/runs/12/explain").empty());

  portal.on("GET", "/api/runs/13?output=0", portal_double::json(waitRecord(13, "passed")));
  portal.on("GET", "/api/runs/13", portal_double::error(500, "too big"));
  auto e = run({"runs", "wait", "13", "--output"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.err, "morvend runs wait: 500 Internal Server Error /api/runs/13: too big\n");
}

// A non-numeric id is refused before any call. A 404 on the first poll ends both the plain and the
// events form with exit 1, an error and no stdout.
TEST_F(WaitTest, BadIdsAndRefusalsEndTheWait) {
  auto bad = run({"runs", "wait", "12a", "--events"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "morvend runs: run id: a number\n");
  EXPECT_TRUE(portal.requests().empty());

  portal.on("GET", "/api/runs/9?output=0", portal_double::error(404, "no such run"));
  for (auto args :
       {std::vector<std::string>{"runs", "wait", "9"}, {"runs", "wait", "9", "--events"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "morvend runs wait: 404 Not Found /api/runs/9?output=0: no such run\n");
    EXPECT_EQ(r.out, "");
  }
}

// Events of a run found already ended replay every scenario from detail, failed ones with their
// error, then each pause, then the final status. The vm field is not shown, and --output adds
// nothing. The run passed, so exit 0 despite the FAIL scenario.
TEST_F(WaitTest, EventsOfARunThatEndedPassed) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "passed")));
  Json detail = twoScenarios();
  detail["scenarios"][1]["result"] = "FAIL";
  detail["scenarios"][1]["error"] = "kernel panic";
  portal.on("GET", "/api/runs/12/detail", portal_double::json(detail));
  portal.on(
      "GET", "/api/runs/12/pauses",
      portal_double::json(Json::array({{{"scenario", "net"}, {"step", "approve"}, {"vm", "a"}}})));
  auto r = run({"runs", "wait", "12", "--events", "--output"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(^\d\d:\d\d:\d\d scenario boot)")));
  EXPECT_EQ(withoutClock(r.out),
            "T scenario boot PASS in 2m10s\n"
            "T scenario reboot FAIL in 3m2s: kernel panic\n"
            "T scenario net paused at approve: morvend runs decide 12 net continue|stop\n"
            "T run #12 passed\n");
}

// Failed detail and pauses calls are skipped without a word. Partial adds the explain hint and
// exits 3.
TEST_F(WaitTest, EventsOfAPartialRunEndWithTheNextStep) {
  portal.on("GET", "/api/runs/12?output=0", portal_double::json(waitRecord(12, "partial")));
  portal.on("GET", "/api/runs/12/detail", portal_double::error(500, "x"));
  portal.on("GET", "/api/runs/12/pauses", portal_double::error(500, "x"));
  auto r = run({"runs", "wait", "12", "--events"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(withoutClock(r.out), "T run #12 partial\nnext: morvend runs explain 12\n");
}

// Watch ends a failed run with a blank line and the status with its error. The queued run is
// polled once and ends with exit 1, and --json makes no difference. Partial exits 3, and a 503
// makes one call and exits 1.
TEST_F(WaitTest, WatchPrintsTheOutputAndTheFinalLine) {
  portal.on("GET", "/api/runs/5",
            portal_double::json(waitRecord(
                5, "failed", {{"output", "== boot\nFAIL\n"}, {"error", "boot failed"}})));
  portal.on("GET", "/api/runs/6",
            portal_double::json(waitRecord(6, "queued", {{"last_line", "waiting"}})));
  portal.on("GET", "/api/runs/7", portal_double::json(waitRecord(7, "partial")));
  portal.on("GET", "/api/runs/8", portal_double::error(503, "down"));
  auto failed = run({"runs", "watch", "5"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "== boot\nFAIL\n\nrun #5: failed (boot failed)\n");
  auto queued = run({"runs", "watch", "6", "--json"});
  EXPECT_EQ(queued.code, 1);
  EXPECT_EQ(queued.out, "\nrun #6: queued\n");
  EXPECT_EQ(portal.requests("GET", "/api/runs/6").size(), 1u);
  EXPECT_EQ(run({"runs", "watch", "7"}).code, 3);
  auto down = run({"runs", "watch", "8"});
  EXPECT_EQ(down.code, 1);
  EXPECT_EQ(down.err, "morvend runs watch: 503 Service Unavailable /api/runs/8: down\n");
  EXPECT_EQ(portal.requests("GET", "/api/runs/8").size(), 1u);
}

// --wait is taken out wherever it stands, leaving args "demo main". The id prints first. The
// queued answer with last_line "slot" leaves stderr empty, and the wait then goes on as runs wait
// does.
TEST_F(WaitTest, StartWithWaitGoesOnAsWaitWithoutTheQueueNote) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 42}}));
  portal.on("GET", "/api/runs/42",
            portal_double::json(waitRecord(42, "queued", {{"last_line", "slot"}})));
  portal.on("GET", "/api/runs/42?output=0", portal_double::json(waitRecord(42, "passed")));
  portal.on("GET", "/api/runs/42/detail", portal_double::json(twoScenarios()));
  auto r = run({"runs", "start", "demo", "--wait", "main"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "42\nrun #42 pipeline demo main: passed\n"
            "scenarios: boot PASS 2m10s, reboot PASS 3m2s\n"
            "whole output: morvend runs show 42 (2 KB)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(portal.requests("POST", "/api/runs").at(0).json()["args"], "demo main");
}

// The head line after the id comes from the digest, so shortDigest's id 12 is what shows for run
// 43.
TEST_F(WaitTest, StartWithWaitOfAFailedRunEndsWithTheDigest) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 43}}));
  portal.on("GET", "/api/runs/43", portal_double::json(waitRecord(43, "failed")));
  portal.on("GET", "/api/runs/43?output=0", portal_double::json(waitRecord(43, "failed")));
  portal.on("GET", "/api/runs/43/explain",
            portal_double::text(shortDigest, 200, "application/json"));
  auto f = run({"runs", "start", "demo", "--wait"});
  EXPECT_EQ(f.code, 1);
  EXPECT_TRUE(f.out.starts_with("43\nrun #12 demo: partial")) << f.out;
}

}  // namespace
