// The runner channel and the step protocol, black-box against the double.
#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Every test here drives the command through run() against the portal double; the expectations
// show that the default environment points at the double with the token run-token and the scenario
// boot.
class RunnerTest : public PortalTest {};

TEST_F(RunnerTest, EnvPrintsTheDocumentWithOneNewlineAndSendsBothHeaders) {
  portal.on("GET", "/run/env?scenario=boot", portal_double::text("{\"commit\":\"abc\"}"));
  // The API address ends in three slashes, yet the target below has no doubled slash, so the
  // slashes are trimmed before the path is added. The extra word after env is not an error.
  auto r = run({"env", "ignored"}, {.env = {{"MORVEND_API", portal.url() + "///"}}});
  EXPECT_EQ(r.code, 0) << r.err;
  // The body is printed as the portal sent it, with exactly one newline added.
  EXPECT_EQ(r.out, "{\"commit\":\"abc\"}\n");
  auto req = portal.requests().at(0);
  EXPECT_EQ(req.target, "/run/env?scenario=boot");
  EXPECT_EQ(req.header("Authorization"), "Bearer run-token");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // JSON requests carry the bearer token and the JSON content type, and no client-naming header.
  EXPECT_EQ(req.header("X-Morvend-Client"), "");
}

TEST_F(RunnerTest, StepSendsItsBodyAndPrintsTheAction) {
  // The answer's key is spelled Action, and the extra field x is ignored; only the action's value
  // reaches the output.
  portal.on("POST", "/run/step", portal_double::json(Json{{"Action", "pause"}, {"x", 1}}));
  // The list "a,,b" splits on every comma, so the empty middle name is kept and three VMs are
  // sent.
  auto r = run({"step", "start", "boot", "--vms", "a,,b"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "pause\n");
  EXPECT_EQ(
      portal.requests().at(0).body,
      R"({"action":"start","name":"boot","on_fail":"","scenario":"boot","vms":["a","","b"]})");

  // Clearing the recorded requests lets at(0) below refer to the second run's request.
  portal.clearRequests();
  // This covers the --on-fail=value spelling. MORVEND_RECORD_AS replaces the scenario in the body.
  // An end step sends result and no vms.
  auto e = run({"step", "end", "boot", "FAIL", "--on-fail=stop-run"},
               {.env = {{"MORVEND_RECORD_AS", "as"}}});
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(
      portal.requests().at(0).body,
      R"({"action":"end","name":"boot","on_fail":"stop-run","result":"FAIL","scenario":"as"})");
}

TEST_F(RunnerTest, StepAnswerWithoutActionPrintsAnEmptyLine) {
  // A body that is not JSON, or has no action, is not a failure: exit 0 and a bare newline.
  portal.on("POST", "/run/step", portal_double::text("not json"));
  auto r = run({"step", "start", "x"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n");
}

TEST_F(RunnerTest, ChecksAndBenchmarksRecordTheirBodies) {
  portal.on("POST", "/run/check", portal_double::json(Json::object()));
  portal.on("POST", "/run/bench", portal_double::json(Json::object()));
  struct Case {
    std::vector<std::string> args;
    std::string body;
  } cases[] = {
      {{"check", "boots", "PASS", "--ms", "abc"},
       R"({"name":"boots","reason":"","result":"PASS","scenario":"rec","step":""})"},
      {{"check", "ping", "FAIL", "no", "answer", "--step", "net", "--ms=1500"},
       R"({"duration_ms":1500,"name":"ping","reason":"no answer","result":"FAIL","scenario":"rec","step":"net"})"},
      {{"bench", "boot", "1e3", "s", "extra"},
       R"({"name":"boot","scenario":"rec","step":"","unit":"s","value":1000})"},
      {{"bench", "--step=io", "rate", "0.25"},
       R"({"name":"rate","scenario":"rec","step":"io","unit":"","value":0.25})"},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    auto r = run(c.args, {.env = {{"MORVEND_RECORD_AS", "rec"}}});
    EXPECT_EQ(r.code, 0) << c.args[1] << r.err;
    EXPECT_EQ(r.out, "");
    // Each case must send exactly one request and print nothing on success.
    ASSERT_EQ(portal.requests().size(), 1u);
    EXPECT_EQ(portal.requests()[0].body, c.body) << c.args[1];
  }
}

TEST_F(RunnerTest, SecretIsPrintedWithoutANewline) {
  // A secret is printed as sent, with no newline, so it can be captured by a shell substitution
  // unchanged.
  portal.on("GET", "/run/secret/db-pass", portal_double::text("s3cret"));
  auto r = run({"secret", "db-pass"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "s3cret");
  EXPECT_EQ(r.err, "");
}

TEST_F(RunnerTest, EvidenceStreamsTheFileUnderItsBaseName) {
  // A prefix handler is used because the target carries a query that differs between the runs.
  portal.onPrefix("POST", "/run/evidence",
                  [](const portal_double::Request&) { return portal_double::text(""); });
  // The file is well over a typical buffer and ends in a marker, so the body comparison below
  // catches a short or truncated upload.
  auto file = tmp.write("logs/box.log", std::string(200000, 'x') + "end");
  auto a = run({"evidence", file.string()});
  EXPECT_EQ(a.code, 0) << a.err;
  auto b =
      run({"evidence", file.string(), "logs/a b.txt"}, {.env = {{"MORVEND_RECORD_AS", "r&1"}}});
  EXPECT_EQ(b.code, 0) << b.err;
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // With no name given, the file's base name is sent, and the scenario defaults to boot.
  EXPECT_EQ(reqs[0].target, "/run/evidence?name=box.log&scenario=boot");
  EXPECT_EQ(reqs[0].body, readFile(file));
  // The file body goes without any content type.
  EXPECT_EQ(reqs[0].header("Content-Type"), "");
  // A given name is also cut to its base name. Its space is encoded as a plus and the & in the
  // scenario as %26.
  EXPECT_EQ(reqs[1].target, "/run/evidence?name=a+b.txt&scenario=r%261");
  // A pipe is read to its end, however little its size said.
  portal.clearRequests();
  // /dev/stdin reports no useful size, so the body is read until end of input.
  auto piped = run({"evidence", "/dev/stdin", "log.txt"}, {.input = "piped\nlog\n"});
  EXPECT_EQ(piped.code, 0) << piped.err;
  ASSERT_EQ(portal.requests().size(), 1u);
  EXPECT_EQ(portal.requests()[0].target, "/run/evidence?name=log.txt&scenario=boot");
  EXPECT_EQ(portal.requests()[0].body, "piped\nlog\n");
}

TEST_F(RunnerTest, FailuresCarryThePrefixAndTheChannelsTexts) {
  // The error body's surrounding spaces and newline are trimmed before it is put into the message.
  portal.on("POST", "/run/check", portal_double::text("  bad result \n", 400));
  portal.on("POST", "/run/evidence?name=f&scenario=boot", portal_double::text("too big", 413));
  auto f = tmp.write("f", "x");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string err;
  } cases[] = {
      {{"check", "a", "PASS"}, {}, "morvend check: POST /run/check: 400 Bad Request bad result\n"},
      {{"evidence", f.string()}, {}, "morvend evidence: 413 Payload Too Large: too big\n"},
      {{"check", "a", "PASS"},
       {{"MORVEND_TOKEN", ""}},
       "morvend check: MORVEND_API and MORVEND_TOKEN are not set (runner commands work inside a "
       "run)\n"},
      {{"evidence", f.string()},
       {{"MORVEND_TOKEN", ""}},
       "morvend evidence: MORVEND_API and MORVEND_TOKEN are not set\n"},
      {{"evidence", (tmp / "missing").string()},
       {},
       "morvend evidence: open " + (tmp / "missing").string() + ": no such file or directory\n"},
  };
  // Every failure exits 1 and writes exactly the listed text to standard error.
  for (const auto& c : cases) {
    auto r = run(c.args, {.env = c.env});
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(RunnerTest, UsageErrorsSendNothing) {
  // The full two-line text is given when the sub-action is unknown or the name is missing. A step
  // end with no result gets only its own line.
  const std::string stepUsage =
      "usage: morvend step start <name> [--vms a,b] [--on-fail "
      "continue|stop-scenario|stop-run|pause]\n"
      "       morvend step end <name> PASS|FAIL\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"step", "end", "boot"}, "morvend step end <name> PASS|FAIL\n"},
      {{"step", "stop", "boot"}, stepUsage},
      {{"step", "start"}, stepUsage},
      {{"check", "a", "--step", "s"},
       "usage: morvend check <name> PASS|FAIL|INFO|TIMEOUT [reason...] [--step s] [--ms n]\n"},
      {{"bench", "a"}, "usage: morvend bench <name> <value> [unit] [--step s]\n"},
      {{"bench", "boot", "ten"}, "morvend bench: value must be a number\n"},
      {{"bench", "boot", "nan"}, "morvend bench: value must be a number\n"},
      {{"secret"}, "usage: morvend secret <name>\n"},
      {{"secret", "a", "b"}, "usage: morvend secret <name>\n"},
      {{"evidence"}, "usage: morvend evidence <file> [name]\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
  // Usage errors exit 2, and none of them reaches the portal.
  EXPECT_TRUE(portal.requests().empty());
}

TEST(RunnerChannel, TimeLimitsFollowThePath) {
  using std::chrono::seconds;
  // Starting a VM gets a longer limit than stopping it or a step.
  EXPECT_EQ(morvend::runAPITimeout("/run/vm/box/start?scenario=s"), seconds(420));
  EXPECT_EQ(morvend::runAPITimeout("/run/vm/box/stop?scenario=s"), seconds(60));
  EXPECT_EQ(morvend::runAPITimeout("/run/step"), seconds(60));
  // A wait asking for five minutes and an events wait asking for five minutes get the same limit.
  // The USB image upload and the evidence upload get fixed limits of their own.
  EXPECT_EQ(morvend::runAPIRawTimeout("/run/vm/box/wait?scenario=s&timeout=5m"), seconds(1860));
  EXPECT_EQ(morvend::runAPIRawTimeout("/run/events?name=k&scenario=s&wait=5m"), seconds(1860));
  EXPECT_EQ(morvend::runAPIRawTimeout("/run/vm/box/usb-image?scenario=s"), seconds(2100));
  EXPECT_EQ(morvend::runAPIRawTimeout("/run/evidence?name=x"), seconds(300));
}

// In-process so that the five-second pause after a failure costs nothing.
TEST_F(RunnerTest, WaitDecisionRetriesAfterFailuresAndAsksAgainOnOtherActions) {
  // The three handlers for one target answer the three calls in turn: a 503, then pause, then
  // stop.
  portal.on("GET", "/run/decision?scenario=boot", portal_double::text("down", 503));
  portal.on("GET", "/run/decision?scenario=boot", portal_double::json(Json{{"action", "pause"}}));
  portal.on("GET", "/run/decision?scenario=boot", portal_double::json(Json{{"action", "stop"}}));
  morvend::FakeClock clock;
  auto start = clock.now();
  CapturedIo io;
  morvend::Context ctx;
  ctx.io = io.streams();
  ctx.clock = &clock;
  ctx.env.set("MORVEND_API", portal.url());
  ctx.env.set("MORVEND_TOKEN", "t");
  ctx.env.set("SCENARIO", "boot");
  // The query below still says scenario=boot, so wait-decision takes the scenario from SCENARIO,
  // not from MORVEND_RECORD_AS.
  ctx.env.set("MORVEND_RECORD_AS", "other");
  int code = morvend::cmdWaitDecision(ctx, {});
  EXPECT_EQ(code, 0);
  // Only the final stop is printed; the pause answer leads to another request with nothing
  // written.
  EXPECT_EQ(io.out(), "stop\n");
  EXPECT_EQ(
      io.err(),
      "morvend wait-decision: GET /run/decision?scenario=boot: 503 Service Unavailable down\n");
  // Only the failure costs the five-second pause on the fake clock; the pause answer is asked
  // about again at once.
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(5));
  EXPECT_EQ(portal.requests().size(), 3u);
}

}  // namespace

namespace {

TEST_F(RunnerTest, MissingEnvironmentGivesTheTextOfEachRequestKind) {
  // Some commands add the hint about working inside a run and others do not; the table fixes which
  // text each request kind gives.
  const std::string longText =
      "MORVEND_API and MORVEND_TOKEN are not set (runner commands work inside a run)\n";
  const std::string shortText = "MORVEND_API and MORVEND_TOKEN are not set\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"env"}, "morvend env: " + longText},
      {{"secret", "s"}, "morvend secret: " + longText},
      {{"step", "start", "a"}, "morvend step: " + longText},
      {{"bench", "a", "1"}, "morvend bench: " + longText},
      {{"vm", "box", "start"}, "morvend vm: " + longText},
      {{"vm", "box", "key", "f1"}, "morvend vm key: " + longText},
      {{"vm", "box", "link", "lan", "up"}, "morvend vm link: " + shortText},
      {{"vm", "box", "disk-exec", "ls"}, "morvend vm disk-exec: " + shortText},
      {{"vm", "box", "wait", "--state", "on"}, "morvend vm wait: " + shortText},
      {{"watch", "on", "p"}, "morvend watch: " + shortText},
      {{"events", "list"}, "morvend events: " + longText},
      {{"events", "wait", "p"}, "morvend events wait: " + shortText},
      {{"cache", "list"}, "morvend cache: " + shortText},
      {{"cache", "drop", "k"}, "morvend cache: " + shortText},
      {{"cache", "save", "k", "."}, "morvend cache: " + longText},
  };
  for (const auto& c : cases) {
    // The cwd is the temporary directory, so the "." given to cache save names a directory that
    // exists.
    auto r = run(c.args, {.env = {{"MORVEND_API", ""}}, .cwd = tmp.path().string()});
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace

namespace {

// Raw requests carry the token and nothing else of their own: no content
// type (not even the HTTP client's form default), and no body on a GET.
TEST_F(RunnerTest, RawRequestsSendOnlyTheAuthorizationHeader) {
  // One GET answer holds both entries and events, so cache list and events wait can both read it.
  portal.onPrefix("GET", "/run/", [](const portal_double::Request&) {
    return portal_double::text("{\"entries\":[],\"events\":[{\"seq\":1}]}");
  });
  portal.onPrefix("POST", "/run/",
                  [](const portal_double::Request&) { return portal_double::text(""); });
  portal.onPrefix("DELETE", "/run/",
                  [](const portal_double::Request&) { return portal_double::text(""); });
  const std::vector<std::vector<std::string>> commands = {
      {"watch", "on", "p"},
      {"events", "wait", "p"},
      {"cache", "list"},
      {"cache", "drop", "k"},
      {"vm", "box", "usb", "unplug", "1"},
      {"vm", "box", "fw-cfg", "opt/x", "v"},
      {"vm", "box", "wait", "--state", "on"},
      {"vm", "box", "screenshot", (tmp.path() / "s.png").string()}};
  for (const auto& args : commands) {
    // Every raw command must succeed against these catch-all handlers before the headers are
    // checked.
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), commands.size());
  for (const auto& req : reqs) {
    SCOPED_TRACE(req.method + " " + req.target);
    EXPECT_EQ(req.header("Authorization"), "Bearer run-token");
    EXPECT_EQ(req.header("Content-Type"), "");
    if (req.method == "GET") {
      // A GET must not even send a zero content length.
      EXPECT_EQ(req.header("Content-Length"), "");
    }
  }
  // The sixth command is fw-cfg, whose value travels as the raw body.
  EXPECT_EQ(reqs[5].body, "v");
}

}  // namespace
