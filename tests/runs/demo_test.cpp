// The demo portal answers the follow commands consistently. Its earlier run
// #100 has long passed, so nothing here waits for a demo run to end.
#include "double/demo.hpp"
#include "harness/run.hpp"

using namespace morvend_test;

namespace {

class DemoTest : public PortalTest {
 protected:
  // The demo answers are installed on the portal double before every test, so each run call below
  // talks to them.
  DemoTest() { portal_double::installDemo(portal); }
};

TEST_F(DemoTest, TheEarlierRunPassedWithItsScenariosAndResults) {
  // Returns at once because run #100 has already ended. The output names each scenario with its
  // duration, plus the size of the whole output.
  auto wait = run({"runs", "wait", "100"});
  EXPECT_EQ(wait.code, 0) << wait.err;
  EXPECT_EQ(wait.out,
            "run #100 pipeline demo main: passed\n"
            "scenarios: boot PASS 1m10s, network PASS 41s\n"
            "whole output: morvend runs show 100 (267 B)\n");
  auto results = run({"runs", "results", "100"});
  EXPECT_EQ(results.code, 0) << results.err;
  EXPECT_NE(results.out.find("  bench boot time = 10.1 s\n"), std::string::npos) << results.out;
  auto digest = run({"runs", "explain", "100"});
  EXPECT_EQ(digest.code, 0);
  EXPECT_EQ(digest.out, "run #100 demo: passed, 2 scenario(s) passed, 0 not\n");
}

TEST_F(DemoTest, GrepFindsTheOutputLinesWithContext) {
  auto r = run({"runs", "grep", "100", "ping", "--scenario", "network", "-C", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "output:7- network: configure eth0 dhcp... ok\n"
            "output:8: network: ping 10.0.2.2\n"
            "output:9- 64 bytes from 10.0.2.2: icmp_seq=1 ttl=64 time=0.4 ms\n"
            "--\n"
            "output:9- 64 bytes from 10.0.2.2: icmp_seq=1 ttl=64 time=0.4 ms\n"
            "output:10: network: check ping gateway: PASS\n"
            "output:11- == done: passed\n");
  // No match exits 1. An invalid pattern comes back from the portal as a 400, quoted with its
  // URL-encoded query.
  EXPECT_EQ(run({"runs", "grep", "100", "No route"}).code, 1);
  auto bad = run({"runs", "grep", "100", "("});
  EXPECT_EQ(bad.code, 1);
  EXPECT_TRUE(bad.err.starts_with(
      "morvend runs grep: 400 Bad Request /api/runs/100/grep?re=%28: bad regexp"))
      << bad.err;
}

TEST_F(DemoTest, ARunComparedWithItselfChangedNothing) {
  // The same run on both sides yields zero changes in every count. A diff against run 7 is
  // expected to exit 1.
  auto r = run({"runs", "diff", "100", "100"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "0 scenario(s), 0 check(s) changed, 0 benchmark(s) moved\n");
  EXPECT_EQ(run({"runs", "diff", "100", "7"}).code, 1);
}

}  // namespace
