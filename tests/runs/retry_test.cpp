// runs retry in-process, with a clock that does not wait between polls.
#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"
#include "runs/cmd_runs.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Runs cmdRuns in-process against the portal double. The FakeClock member lets tests read how much
// sleeping a call did, and it carries over between calls within one test.
class RetryTest : public PortalTest {
 protected:
  struct Outcome {
    int code;
    std::string out, err;
  };
  // Each call gets fresh captured streams, so out and err hold only this call's text.
  Outcome retry(const std::vector<std::string>& words) {
    CapturedIo io;
    auto ctx = testContext(io, clock, portal.url(), (tmp / "token").string());
    int code = morvend::cmdRuns(ctx, words);
    return {code, io.out(), io.err()};
  }

  morvend::FakeClock clock;
};

// A retry entry whose exit is 0 for PASS and 2 for anything else. The default commit shows in
// messages cut to its first twelve characters.
Json retryRecord(const std::string& result, const std::string& commit = "0123456789abcdef") {
  return Json{{"name", "unit.retry1"},  {"scenario", "unit"}, {"step", "test"},
              {"commit", commit},       {"result", result},   {"exit", result == "PASS" ? 0 : 2},
              {"output", "== test\nok"}};
}

// The second list has another retry first, and the entry named unit.retry1 is followed to PASS, so
// its output and result line print with exit 0. The two list polls put six seconds on the fake
// clock. Without --ref the POST body sends an empty ref.
TEST_F(RetryTest, FollowsTheRetryUntilItFinishes) {
  portal.on("POST", "/api/runs/52/retry", portal_double::json(retryRecord("running")));
  portal.on("GET", "/api/runs/52/retries",
            portal_double::json(Json::array({retryRecord("running")})));
  portal.on("GET", "/api/runs/52/retries",
            portal_double::json(Json::array(
                {{{"name", "other.retry1"}, {"result", "FAIL"}}, retryRecord("PASS")})));
  auto start = clock.now();
  auto o = retry({"retry", "52", "unit", "--step", "test"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(
      o.err,
      "unit.retry1: step test at 0123456789ab (experimental: never changes run #52's outcome)\n");
  EXPECT_EQ(o.out,
            "== test\nok\nunit.retry1: PASS (exit 0); its checks: morvend runs results 52\n");
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(6));
  EXPECT_EQ(portal.requests("POST", "/api/runs/52/retry").at(0).body,
            R"({"ref":"","scenario":"unit","step":"test"})");
}

// A FAIL exits 1; --ref=dev reaches the body; no --step reads "every step"; and a short commit
// prints whole. An empty retries list means the run ended first. --no-wait prints only the name
// without sleeping or polling. A missing scenario gives the usage text and exit 2.
TEST_F(RetryTest, EndsWithTheRetrysResultOrTheRunsEnd) {
  portal.on("POST", "/api/runs/53/retry", portal_double::json(retryRecord("running", "abc")));
  portal.on("GET", "/api/runs/53/retries",
            portal_double::json(Json::array({retryRecord("FAIL", "abc")})));
  auto failed = retry({"retry", "53", "unit", "--ref=dev"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err,
            "unit.retry1: every step at abc (experimental: never changes run #53's outcome)\n");
  EXPECT_TRUE(
      failed.out.ends_with("unit.retry1: FAIL (exit 2); its checks: morvend runs results 53\n"));
  EXPECT_EQ(portal.requests("POST", "/api/runs/53/retry").at(0).json()["ref"], "dev");

  portal.on("POST", "/api/runs/54/retry", portal_double::json(retryRecord("running")));
  portal.on("GET", "/api/runs/54/retries", portal_double::json(Json::array()));
  auto ended = retry({"retry", "54", "unit"});
  EXPECT_EQ(ended.code, 1);
  EXPECT_TRUE(ended.err.ends_with("morvend runs: the run ended before unit.retry1 finished\n"))
      << ended.err;

  portal.on("POST", "/api/runs/55/retry", portal_double::json(retryRecord("running")));
  auto start = clock.now();
  auto nowait = retry({"retry", "55", "unit", "--no-wait"});
  EXPECT_EQ(nowait.code, 0);
  EXPECT_EQ(nowait.out, "unit.retry1\n");
  EXPECT_EQ(clock.now(), start);
  EXPECT_TRUE(portal.requests("GET", "/api/runs/55/").empty());

  auto usage = retry({"retry", "55"});
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err,
            "usage: morvend runs retry <run> <scenario> [--step s] [--ref r] [--no-wait]\n");
}

}  // namespace
