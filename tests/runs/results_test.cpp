// Black-box: runs results and runs explain.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Serves run 12 with the given status, which decides the exit code in these tests: passed 0,
// partial 3, running 1. The JSON form keeps the record's rerun_of and drops its output.
class ResultsTest : public PortalTest {
 protected:
  void serveRun(const std::string& status) {
    portal.on("GET", "/api/runs/12",
              portal_double::json(Json{{"id", 12},
                                       {"kind", "pipeline"},
                                       {"args", "demo main"},
                                       {"status", status},
                                       {"output", "lots"},
                                       {"rerun_of", 9}}));
  }
};

TEST_F(ResultsTest, TextFormWalksEveryScenarioInItsOrder) {
  serveRun("partial");
  portal.on(
      "GET", "/api/runs/12/results",
      portal_double::json(Json{
          {"steps",
           {{{"scenario", "boot"},
             {"name", "install"},
             {"result", "PASS"},
             {"disk_read", 5452595},
             {"disk_write", 360448}},
            {{"scenario", "boot"}, {"name", "check"}, {"result", nullptr}},
            {{"scenario", "big"},
             {"name", "copy"},
             {"result", "PASS"},
             {"disk_read", 3221225472LL},
             {"disk_write", 1023},
             {"net_in", 1536},
             {"net_out", 2621440}}}},
          {"checks",
           {{{"scenario", "boot"},
             {"step", "install"},
             {"name", "disk"},
             {"result", "FAIL"},
             {"reason", "  no space\n  left  on\tdevice\n"},
             {"duration_ms", 1200}},
            {{"scenario", "boot"}, {"step", ""}, {"name", "uptime"}, {"result", "INFO"}},
            {{"scenario", "unit.retry1"}, {"name", "x"}, {"result", "PASS"}},
            {{"scenario", "net"}, {"name", "ping"}, {"result", "TIMEOUT"}, {"duration_ms", 0}}}},
          {"benches",
           {{{"scenario", "boot"}, {"name", "boot time"}, {"value", 12.5}, {"unit", "s"}},
            {{"scenario", "boot"}, {"name", "iops"}, {"value", 2e21}, {"unit", ""}}}}}));
  portal.on(
      "GET", "/api/runs/12/detail",
      portal_double::json(Json{
          {"scenarios",
           {{{"scenario", "boot"},
             {"result", "PARTIAL"},
             {"took_s", 130.5},
             {"error", "one check"}},
            {{"scenario", "big"}, {"result", "PASS"}, {"took_s", 131.5}}}},
          {"evidence", {{{"scenario", "boot"}, {"name", "dmesg.txt"}, {"size", 2048}}}},
          {"timing",
           {{"boot", {{{"part", "build"}, {"seconds", 30}}, {{"part", "test"}, {"seconds", 10}}}},
            {"big", Json::array()}}}}));
  auto r = run({"runs", "results", "12", "x", "--json"});
  EXPECT_EQ(r.code, 3) << r.err;
  // 5452595 bytes reads 5.2M, 360448 reads 352K and 3221225472 reads 3.0G. 1023 stays bare, 1536
  // rounds to 2K, and absent net counts print -/-. A null step result reads RUNNING. Runs of
  // spaces, tabs and newlines in the reason collapse to single blanks. took_s 130.5 prints 130s
  // and 131.5 prints 132s. Timing 30s + 10s gives 40s, split 75% and 25%, and an empty timing list
  // prints no line. A check with an empty step sits at scenario level. A bench with an empty unit
  // keeps its trailing blank.
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: partial\n"
            "\n"
            "scenario boot: PARTIAL in 130s (one check)\n"
            "  step install              PASS    disk r/w 5.2M/352K, net in/out -/-\n"
            "    FAIL    disk: no space left on device [1200ms]\n"
            "  step check                RUNNING\n"
            "  INFO    uptime\n"
            "  time 40s: build 30s (75%); test 10s (25%);\n"
            "  bench boot time = 12.5 s\n"
            "  bench iops = 2e+21 \n"
            "  evidence dmesg.txt (2048 bytes): morvend runs evidence 12 boot dmesg.txt\n"
            "\n"
            "scenario big: PASS in 132s\n"
            "  step copy                 PASS    disk r/w 3.0G/1023, net in/out 2K/2.5M\n"
            "\n"
            "scenario unit.retry1: retry of unit (experimental, not counted; its RETRY line in the "
            "output has the result)\n"
            "  PASS    x\n"
            "\n"
            "scenario net: no outcome yet\n"
            "  TIMEOUT ping [0ms]\n");
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].target, "/api/runs/12");
  EXPECT_EQ(reqs[1].target, "/api/runs/12/results");
  EXPECT_EQ(reqs[2].target, "/api/runs/12/detail");
}

TEST_F(ResultsTest, JsonFormHasSevenKeysWithMissingArraysAsNull) {
  serveRun("passed");
  portal.on("GET", "/api/runs/12/results",
            portal_double::json(
                Json{{"checks", {{{"scenario", "boot"}, {"name", "up"}, {"result", "PASS"}}}}}));
  portal.on("GET", "/api/runs/12/detail",
            portal_double::json(Json{
                {"scenarios", {{{"scenario", "boot"}, {"result", "PASS"}, {"took_s", 2.0}}}}}));
  auto r = run({"runs", "results", "12", "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, R"({
  "benches": null,
  "checks": [
    {
      "scenario": "boot",
      "step": "",
      "name": "up",
      "result": "PASS",
      "reason": "",
      "duration_ms": null
    }
  ],
  "evidence": null,
  "run": {
    "args": "demo main",
    "error": "",
    "id": 12,
    "kind": "pipeline",
    "rerun_of": 9,
    "status": "passed"
  },
  "scenarios": [
    {
      "scenario": "boot",
      "result": "PASS",
      "error": "",
      "took_s": 2
    }
  ],
  "steps": null,
  "timing": null
}
)");
}

// The results call succeeds and detail is refused, yet nothing reaches stdout: every call must
// succeed before any printing.
TEST_F(ResultsTest, AnyFailedCallEndsResultsBeforePrinting) {
  serveRun("passed");
  portal.on("GET", "/api/runs/12/results", portal_double::json(Json::object()));
  portal.on("GET", "/api/runs/12/detail", portal_double::error(403, "not yours"));
  auto r = run({"runs", "results", "12"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "morvend runs results: 403 Forbidden /api/runs/12/detail: not yours\n");
}

// Columns count runes, not screen cells: a wide name gets one blank per
// missing rune, as the portal's own tools pad.
TEST_F(ResultsTest, ColumnsArePaddedByRunes) {
  // A running run exits 1. The two-rune name 安装 takes 19 blanks, as any two-letter name would. The
  // step result 通过 is padded to the seven runes that RUNNING fills. The emoji and été results are
  // padded by their rune counts, one and three.
  serveRun("running");
  portal.on(
      "GET", "/api/runs/12/results",
      portal_double::json(Json{
          {"steps", {{{"scenario", "boot"}, {"name", "\u5b89\u88c5"}, {"result", "\u901a\u8fc7"}}}},
          {"checks",
           {{{"scenario", "boot"},
             {"step", "\u5b89\u88c5"},
             {"name", "disk"},
             {"result", "\U0001F600"}},
            {{"scenario", "boot"}, {"name", "up"}, {"result", "\u00e9t\u00e9"}}}}}));
  portal.on("GET", "/api/runs/12/detail", portal_double::json(Json::object()));
  auto r = run({"runs", "results", "12"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out,
            "run #12 pipeline demo main: running\n"
            "\n"
            "scenario boot: no outcome yet\n"
            "  step \u5b89\u88c5                   \u901a\u8fc7     \n"
            "    \U0001F600       disk\n"
            "  \u00e9t\u00e9     up\n");
}

// Explain answer shared by two tests. It has one failure with every section filled, one failure
// with only a scenario and a result, two moved benches and a baseline of 23.
const char* fullDigest =
    R"J({"id": 25, "project": "demo", "status": "failed", "error": "2 scenarios failed",
  "passed": 3, "failed": 2, "baseline": 23,
  "failures": [
    {"scenario": "upgrade", "result": "FAIL", "side": "project", "first_failed_step": "migrate",
     "error": "exit 1",
     "failed_checks": [
       {"step": "migrate", "name": "schema", "result": "FAIL", "reason": "column  missing", "verdict": "new", "runs": 5},
       {"name": "disk", "result": "FAIL", "verdict": "flaky", "fails": 2, "runs": 10},
       {"name": "boot", "result": "TIMEOUT", "verdict": "failing", "runs": 3},
       {"name": "fresh", "result": "FAIL", "verdict": "first"},
       {"name": "odd", "result": "FAIL", "verdict": "whatever"}],
     "log": ["E: migrate failed", "E: rollback"],
     "out_of_memory": ["Out of memory: Killed process 42 (java)"],
     "excerpts": [{"file": "migrate.log", "lines": ["step 3", "boom"]}],
     "evidence": [{"name": "dump.sql", "size": 3145728}, {"name": "log.txt", "size": 100}]},
    {"scenario": "net", "result": "PARTIAL"}],
  "benches_moved": [
    {"scenario": "boot", "name": "boot time", "unit": "s", "was": 10, "now": 12.5, "change": 0.25},
    {"scenario": "io", "name": "read", "unit": "MB/s", "was": 200, "now": 150, "change": -0.25}]})J";

// Each verdict maps to its own note: new with runs 5, flaky with 2 of 10, failing with 3, and
// first. An unknown word prints empty brackets. The reason is printed as sent, double space
// included. Sizes 3145728 and 100 read 3.0 MB and 100 B; changes 0.25 and -0.25 read +25% and
// -25%. The baseline adds a diff hint, and failed exits 1.
TEST_F(ResultsTest, ExplainPrintsTheDigest) {
  portal.on("GET", "/api/runs/25/explain",
            portal_double::text(fullDigest, 200, "application/json"));
  auto r = run({"runs", "explain", "25"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out,
            "run #25 demo: failed, 3 scenario(s) passed, 2 not (2 scenarios failed)\n"
            "\n"
            "upgrade: FAIL, project's side, first failed step migrate: exit 1\n"
            "  check schema FAIL: column  missing [new: passed in the last 5 run(s)]\n"
            "  check disk FAIL [flaky: failed 2 of the last 10 run(s)]\n"
            "  check boot TIMEOUT [failing in all the last 3 run(s)]\n"
            "  check fresh FAIL [first time seen]\n"
            "  check odd FAIL []\n"
            "  log:\n"
            "    E: migrate failed\n"
            "    E: rollback\n"
            "  out of memory (test VMs have no swap: raise this VM's memory: in morvend.yaml, or "
            "use less):\n"
            "    Out of memory: Killed process 42 (java)\n"
            "  migrate.log (end):\n"
            "    step 3\n"
            "    boom\n"
            "  evidence: dump.sql (3.0 MB), log.txt (100 B)\n"
            "\n"
            "net: PARTIAL\n"
            "\n"
            "benchmarks moved against run #23 (the last passed):\n"
            "  boot boot time: 10 -> 12.5 s (+25%)\n"
            "  io read: 200 -> 150 MB/s (-25%)\n"
            "\n"
            "more: morvend runs grep 25 <regexp> [--scenario s] [--evidence]; morvend runs "
            "evidence 25 <scenario> "
            "<file>; morvend runs diff 23 25\n");
}

// With --json right after the id, the body is echoed as received, with its trailing blank lines
// cut to one newline. The exit is then 0 even for a failed run. With a word in between, the text
// form and exit 1 come back.
TEST_F(ResultsTest, ExplainJsonIsTheAnswerAsReceivedAndExitsZero) {
  portal.on("GET", "/api/runs/25/explain",
            portal_double::text(std::string(fullDigest) + "\n\n", 200, "application/json"));
  auto r = run({"runs", "explain", "25", "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(fullDigest) + "\n");
  auto p = run({"runs", "explain", "25", "x", "--json"});  // --json only right after the id
  EXPECT_EQ(p.code, 1);
  EXPECT_TRUE(p.out.starts_with("run #25 demo: failed"));
}

// The id a/b is sent escaped as a%2Fb, and the printed number comes from the answer. With no
// failures, a blank line and the more hint follow, without a diff since there is no baseline. A
// passed digest prints only its head line, baseline or not, and a missing failed count reads 0.
TEST_F(ResultsTest, ExplainWithoutFailuresOrBaseline) {
  portal.on("GET", "/api/runs/a%2Fb/explain",
            portal_double::json(Json{
                {"id", 3}, {"project", "p"}, {"status", "partial"}, {"passed", 1}, {"failed", 1}}));
  portal.on(
      "GET", "/api/runs/4/explain",
      portal_double::json(
          Json{{"id", 4}, {"project", "p"}, {"status", "passed"}, {"passed", 2}, {"baseline", 3}}));
  auto a = run({"runs", "explain", "a/b"});
  EXPECT_EQ(a.code, 3) << a.err;
  EXPECT_EQ(a.out,
            "run #3 p: partial, 1 scenario(s) passed, 1 not\n"
            "\nmore: morvend runs grep 3 <regexp> [--scenario s] [--evidence]; morvend runs "
            "evidence 3 <scenario> <file>\n");
  auto b = run({"runs", "explain", "4"});
  EXPECT_EQ(b.code, 0);
  EXPECT_EQ(b.out, "run #4 p: passed, 2 scenario(s) passed, 0 not\n");
}

// A string id and a string failures list do not decode, and the fields that did are printed. The
// id and counts read 0, stderr stays empty, and the failed status gives exit 1. A refused call
// prints only the error.
TEST_F(ResultsTest, ExplainOfAnAnswerThatDoesNotDecodePrintsWhatDid) {
  portal.on("GET", "/api/runs/5/explain",
            portal_double::json(Json{
                {"id", "five"}, {"project", "p"}, {"status", "failed"}, {"failures", "none"}}));
  portal.on("GET", "/api/runs/6/explain", portal_double::error(500, "digest broke"));
  auto a = run({"runs", "explain", "5"});
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.out, "run #0 p: failed, 0 scenario(s) passed, 0 not\n");
  EXPECT_EQ(a.err, "");
  auto b = run({"runs", "explain", "6"});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(b.err,
            "morvend runs explain: 500 Internal Server Error /api/runs/6/explain: digest broke\n");
}

// The bare runs command gives the usage text. Each subcommand without a run id must exit 2 with
// that same text and make no portal call.
TEST_F(ResultsTest, MissingWordsGiveTheRunsUsage) {
  std::string usage = run({"runs"}).err;
  for (const char* sub : {"wait", "watch", "results", "explain"}) {
    auto r = run({"runs", sub});
    EXPECT_EQ(r.code, 2) << sub;
    EXPECT_EQ(r.err, usage) << sub;
  }
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
