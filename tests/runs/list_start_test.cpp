/*
 * Runs the `runs` subcommands (list, start, rerun, show, cancel) and top-level command dispatch
 * through the real binary against a portal double. Each test registers routes on `portal`, calls
 * run() or runMorvend(), then checks the exit code, standard output, standard error and the
 * requests the double recorded. Across these tests, usage errors exit 2 and send nothing, while
 * failures, failed and cancelled runs exit 1, a partial run exits 3, and passed, running and
 * queued runs exit 0. runRecord builds the run records that the show and start tests serve.
 */
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Adds nothing to PortalTest; it gives the tests in both anonymous namespaces one fixture name.
class RunsTest : public PortalTest {};

TEST_F(RunsTest, ListPrintsPaddedColumnsAndSendsHeaders) {
  portal.on("GET", "/api/runs",
            portal_double::json(Json{{"runs",
                                      {{{"id", 7},
                                        {"status", "running"},
                                        {"stalled", true},
                                        {"kind", "pipeline"},
                                        {"args", "demo main"},
                                        {"started_by", "ana"}}}}}));
  auto r = run({"runs", "list"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The "STALLED" column appears because the record has stalled true, and fields are padded to
  // fixed widths.
  EXPECT_EQ(r.out,
            "#7     running STALLED    pipeline     demo main                          ana\n");
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Every request carries the fixture's token as a bearer token, plus the client and content-type
  // headers checked below.
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(reqs[0].header("X-Morvend-Client"), "cli");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
}

}  // namespace

namespace {

Json runRecord(int id, const std::string& status, const std::string& output = "",
               const std::string& last = "") {
  // Output and last_line default to empty; the show tests set them, or stalled, idle_s and error
  // afterwards.
  return Json{{"id", id},         {"kind", "pipeline"}, {"args", "p main"},
              {"status", status}, {"output", output},   {"last_line", last}};
}

TEST_F(RunsTest, StartBuildsTheArgsTextFromFlagsInBothForms) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 42}}));
  portal.on("GET", "/api/runs/42", portal_double::json(runRecord(42, "running")));
  // Both --only=a,b and --hold=90m appear alongside the space form --version 1.2.
  auto r = run({"runs", "start", "p", "--only=a,b", "--hold=90m", "dev", "r2", "--version", "1.2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "42\n");
  EXPECT_EQ(r.err, "");
  auto sent = portal.requests("POST", "/api/runs").at(0);
  // Args become the project, dev and the --version value, then only= and hold= as key=value; r2
  // does not appear, and the keys come out sorted.
  EXPECT_EQ(sent.body, R"({"args":"p dev 1.2 only=a,b hold=90m","kind":"pipeline"})");
}

TEST_F(RunsTest, StartNotesAQueuedRun) {
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 5}}));
  portal.on("GET", "/api/runs/5",
            portal_double::json(runRecord(5, "queued", "", "waiting for 2 test VMs")));
  // The two POST answers are given in turn: the first start gets 5, the second 6.
  portal.on("POST", "/api/runs", portal_double::json(Json{{"id", 6}}));
  portal.on("GET", "/api/runs/6", portal_double::json(runRecord(6, "queued")));
  auto a = run({"runs", "start", "p", "--full"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.err,
            "waiting for 2 test VMs; #5 starts by itself when there is room (morvend runs wait 5 "
            "--events)\n");
  // --full becomes the word "full" in args.
  EXPECT_EQ(portal.requests("POST", "/api/runs").at(0).json()["args"], "p full");
  auto b = run({"runs", "start", "p"});
  // An empty last_line is printed as "-".
  EXPECT_EQ(b.err, "-; #6 starts by itself when there is room (morvend runs wait 6 --events)\n");
}

TEST_F(RunsTest, BadUsageExitsTwoBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // empty: the runs usage text
  } cases[] = {
      {{"runs", "start", "p", "--full", "--only", "a"},
       "morvend runs start: --full or --only, not both\n"},
      {{"runs", "start", "p", "--hold", "3h"},
       "morvend runs start: --hold: a duration from 1m to 2h (e.g. 30m)\n"},
      {{"runs", "rerun", "3", "--hold=10s"},
       "morvend runs rerun: --hold: a duration from 1m to 2h (e.g. 30m)\n"},
      {{"runs"}, ""},
      {{"runs", "nope"}, ""},
      {{"runs", "start"}, ""},
      {{"runs", "show"}, ""},
      {{"runs", "cancel"}, ""},
      {{"runs", "rerun"}, ""},
  };
  // The bare `runs` usage is the reference text for the cases that leave err empty.
  std::string usage = run({"runs"}).err;
  ASSERT_TRUE(usage.starts_with("usage:\n  morvend runs list\n"));
  ASSERT_TRUE(usage.ends_with("on Windows C:\\Users\\<you>\\.config\\morvend\\token)\n"));
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err.empty() ? usage : c.err) << c.args.back();
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(RunsTest, RerunSendsItsBodyAndPrintsThePlan) {
  portal.on("POST", "/api/runs/23/rerun",
            portal_double::json(Json{{"id", 24},
                                     {"scenarios", {"boot", "reboot", "net"}},
                                     {"mode", "from-failed"},
                                     {"plan",
                                      {{"reboot", {{"mode", "from-failed"}, {"from", "rollback"}}},
                                       {"boot", {{"mode", "failed"}, {"steps", {"a", "b"}}}}}}}));
  // --only=boot,,net keeps the empty item, --hold 30m becomes hold_min 30, and the stray word goes
  // nowhere in the body.
  auto r = run({"runs", "rerun", "23", "--mode", "from-failed", "--only=boot,,net", "--hold", "30m",
                "stray"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "24\tboot,reboot,net\tfrom-failed\n");
  // The plan is printed in the answer's scenario order; net has no entry in the plan, so it reruns
  // whole.
  EXPECT_EQ(r.err,
            "  boot: only step(s) a, b\n  reboot: from step rollback on\n  net: whole scenario\n");
  EXPECT_EQ(portal.requests("POST", "/api/runs/23/rerun").at(0).body,
            R"({"hold_min":30,"mode":"from-failed","ref":"","scenarios":["boot","","net"]})");
}

TEST_F(RunsTest, ShowPrintsTheRunLineAndOutputWithStatusExitCodes) {
  // 8193 bytes is one over the limit, so show prints a hint that rounds to 8 KB.
  std::string big(8193, 'x');
  Json stalled = runRecord(1, "running", "line\n");
  stalled["stalled"] = true;
  stalled["idle_s"] = 600;
  stalled["last_line"] = "boot: waiting";
  stalled["error"] = "runner lost";
  portal.on("GET", "/api/runs/1", portal_double::json(stalled));
  portal.on("GET", "/api/runs/2", portal_double::json(runRecord(2, "partial", big)));
  portal.on("GET", "/api/runs/3", portal_double::json(runRecord(3, "cancelled", "x")));
  portal.on("GET", "/api/runs/4", portal_double::json(runRecord(4, "queued")));
  portal.on("GET", "/api/runs/5",
            portal_double::json(runRecord(5, "failed", std::string(8192, 'y'))));

  auto a = run({"runs", "show", "1"});
  EXPECT_EQ(a.code, 0);
  // idle_s 600 is printed as 10m0s.
  EXPECT_EQ(a.out,
            "run #1 pipeline p main: running - STALLED, run #1: no progress for 10m0s (last: boot: "
            "waiting)"
            " (runner lost)\nline\n");
  auto b = run({"runs", "show", "2"});
  EXPECT_EQ(b.code, 3);
  EXPECT_EQ(b.err, "morvend: 8 KB of output; the reasons in a few lines: morvend runs explain 2\n");
  EXPECT_EQ(run({"runs", "show", "3"}).code, 1);
  EXPECT_EQ(run({"runs", "show", "4"}).code, 0);
  auto e = run({"runs", "show", "5"});
  EXPECT_EQ(e.code, 1);
  // The limit is exclusive: 8192 bytes triggers no hint.
  EXPECT_EQ(e.err, "");  // 8,192 bytes is not more than the limit
}

// Seconds past what a nanosecond clock holds still read as a time, not as
// a negative one wrapped around.
TEST_F(RunsTest, ShowPrintsAnIdleTimeOfAnySize) {
  Json stalled = runRecord(6, "running", "", "boot: waiting");
  stalled["stalled"] = true;
  // Worked: 10^10 s is 2777777 h (9999997200 s), and the remaining 2800 s give 46m40s.
  stalled["idle_s"] = 10000000000;
  portal.on("GET", "/api/runs/6", portal_double::json(stalled));
  auto r = run({"runs", "show", "6"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "run #6 pipeline p main: running - STALLED, run #6: no progress for 2777777h46m40s "
            "(last: boot: waiting)\n");
}

TEST_F(RunsTest, ShowChecksTheIdIsANumber) {
  // Rejected forms include double signs, empty words, trailing letters and 2^63, which overflows a
  // signed 64-bit id; show and wait both check.
  for (std::string id : {"abc", "+-5", "-+5", "+", "", "12x", "9223372036854775808"}) {
    for (std::string sub : {"show", "wait"}) {
      auto r = run({"runs", sub, id});
      EXPECT_EQ(r.code, 1) << sub << " " << id;
      EXPECT_EQ(r.err, "morvend runs: run id: a number\n") << sub << " " << id;
    }
  }
  EXPECT_TRUE(portal.requests().empty());
  // A sign is allowed, and the word goes into the path as it stands.
  portal.on("GET", "/api/runs/+12", portal_double::json(runRecord(12, "passed")));
  auto ok = run({"runs", "show", "+12"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out, "run #12 pipeline p main: passed\n");
}

TEST_F(RunsTest, CancelAndItsFailure) {
  portal.on("POST", "/api/runs/7/cancel", portal_double::json(Json::object()));
  // The error body's text is appended after the status and path.
  portal.on("POST", "/api/runs/8/cancel", portal_double::error(403, "admins only"));
  auto a = run({"runs", "cancel", "7"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, "cancelling run #7\n");
  auto b = run({"runs", "cancel", "8"});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.err, "morvend runs cancel: 403 Forbidden /api/runs/8/cancel: admins only\n");
}

TEST_F(RunsTest, PortalFailuresAndMissingTokens) {
  portal.on("GET", "/api/runs", portal_double::error(404, "no such run"));
  // A trailing "//" on the portal URL still yields the target "/api/runs".
  auto a = run({"runs", "list"}, {.env = {{"MORVEND_URL", portal.url() + "//"}}});
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.err, "morvend runs: 404 Not Found /api/runs: no such run\n");
  EXPECT_EQ(portal.requests().at(0).target, "/api/runs");

  // The message names the token file it looked for.
  auto b = run({"runs", "list"}, {.env = {{"MORVEND_TOKEN_FILE", (tmp / "missing").string()}}});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.err,
            "morvend runs: no API token: create one in the portal (API tokens) and save it in " +
                (tmp / "missing").string() + "\n");

  // A body that is not JSON is an error with the usual prefix; its exact wording is not checked.
  portal.on("GET", "/api/runs", portal_double::text("[not json"));
  auto c = run({"runs", "list"});
  EXPECT_EQ(c.code, 1);
  EXPECT_TRUE(c.err.starts_with("morvend runs: ")) << c.err;
}

TEST(Dispatch, NoCommandAndUnknownCommands) {
  auto none = runMorvend({});
  EXPECT_EQ(none.code, 2);
  EXPECT_TRUE(
      none.err.starts_with("morvend: build-test-release pipeline and test lab\n\nusage:\n"));
  EXPECT_TRUE(none.err.ends_with("project secrets\n"));
  // Every command's usage lines, schema's and lsp's among them.
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 58);
  auto bad = runMorvend({"Runs"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "morvend: unknown command \"Runs\"\n\n" + none.err);
  // A tab in the unknown word is shown escaped as \t; 37 characters cover that first line.
  EXPECT_EQ(runMorvend({"ver\tsion"}).err.substr(0, 37),
            "morvend: unknown command \"ver\\tsion\"\n");
}

}  // namespace
