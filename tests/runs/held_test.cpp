// Paused and held scenarios: the built binary against the double.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class HeldTest : public PortalTest {};

// Each case uses its own run id, 400 plus the remote status, so routes don't overlap. Remote
// statuses 0 to 255 become the exit code, and anything outside that range, such as 300 or -1,
// becomes 1. Remote stdout and stderr pass through unchanged, with no newline added.
TEST_F(HeldTest, ExecSendsTheCommandAndExitsWithTheRemoteStatus) {
  struct Case {
    int remote;
    int code;
  } cases[] = {{0, 0}, {3, 3}, {255, 255}, {300, 1}, {-1, 1}};
  for (const auto& c : cases) {
    std::string id = std::to_string(400 + c.remote);
    portal.on("POST", "/api/runs/" + id + "/exec",
              portal_double::json(
                  Json{{"exit", c.remote}, {"stdout", "out\nlines"}, {"stderr", "warn\n"}}));
    auto r = run({"runs", "exec", id, "vm0", "--", "ss", "-ltn"});
    EXPECT_EQ(r.code, c.code) << c.remote;
    EXPECT_EQ(r.out, "out\nlines");
    EXPECT_EQ(r.err, "warn\n");
    auto sent = portal.requests("POST", "/api/runs/" + id + "/exec").at(0);
    // The body's keys are sorted, the command words after -- are joined by spaces, and timeout_s
    // defaults to 60.
    EXPECT_EQ(sent.body, R"({"cmd":"ss -ltn","timeout_s":60,"vm":"vm0"})");
  }
}

// 1500ms is sent as 1 second, and 30m, the upper limit, is sent as 1800. Words after -- belong to
// the command even when one of them looks like --timeout.
TEST_F(HeldTest, ExecTimeoutForms) {
  portal.on("POST", "/api/runs/40/exec", portal_double::json(Json{{"exit", 0}}));
  auto a = run({"runs", "exec", "40", "vm0", "--timeout", "1500ms", "--", "true"});
  EXPECT_EQ(a.code, 0) << a.err;
  auto b = run({"runs", "exec", "40", "vm0", "--timeout=30m", "--", "echo", "--timeout", "x"});
  EXPECT_EQ(b.code, 0) << b.err;
  auto sent = portal.requests("POST", "/api/runs/40/exec");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].json()["timeout_s"], 1);
  EXPECT_EQ(sent[1].json()["timeout_s"], 1800);
  EXPECT_EQ(sent[1].json()["cmd"], "echo --timeout x");

  const std::string usage = "usage: morvend runs exec <run> <vm> [--timeout 60s] -- <command...>\n";
  // Timeouts over 30 minutes, of zero, or that can't be parsed get this message. A missing
  // command, vm or -- gets usage. All of these exit 2.
  const std::string limit = "morvend runs exec: --timeout up to 30m\n";
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"40", "vm0", "--timeout", "31m", "--", "true"}, limit},
      {{"40", "vm0", "--timeout", "0s", "--", "true"}, limit},
      {{"40", "vm0", "--timeout", "soon", "--", "true"}, limit},
      {{"40", "vm0", "--"}, usage},
      {{"40", "--", "true"}, usage},
      {{"40", "vm0", "true"}, usage},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"runs", "exec"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // Only the two good runs above reached the double.
  EXPECT_EQ(portal.requests().size(), 2u);
}

TEST_F(HeldTest, ExecFailureIsARunsError) {
  portal.on("POST", "/api/runs/40/exec", portal_double::error(403, "admins only"));
  auto r = run({"runs", "exec", "40", "vm0", "--", "id"});
  EXPECT_EQ(r.code, 1);
  // The error is prefixed "morvend runs", without "exec".
  EXPECT_EQ(r.err, "morvend runs: 403 Forbidden /api/runs/40/exec: admins only\n");
}

// "Continue" is refused with exit 2 before any request, since only lower-case continue and stop
// are taken. The body has sorted keys, and a 409 prints as an error with exit 1.
TEST_F(HeldTest, DecideIsCaseSensitiveAndPostsTheAnswer) {
  auto bad = run({"runs", "decide", "12", "boot", "Continue"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "morvend runs decide: continue or stop\n");
  EXPECT_TRUE(portal.requests().empty());
  portal.on("POST", "/api/runs/12/decide", portal_double::json(Json::object()));
  auto ok = run({"runs", "decide", "12", "boot", "stop"});
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, "boot: stop\n");
  EXPECT_EQ(portal.requests("POST", "/api/runs/12/decide").at(0).body,
            R"({"decision":"stop","scenario":"boot"})");
  portal.on("POST", "/api/runs/13/decide", portal_double::error(409, "not paused"));
  auto no = run({"runs", "decide", "13", "boot", "continue"});
  EXPECT_EQ(no.code, 1);
  EXPECT_EQ(no.err, "morvend runs decide: 409 Conflict /api/runs/13/decide: not paused\n");
}

// An empty list prints one line. A hold and a pause are worded differently. Times are shown in UTC
// to the minute, so 14:00:00.5 at +01:00 prints as 13:00, and an until that is not a time is
// printed as given. --json writes each entry with one fixed key order and adds step as "" where it
// was missing.
TEST_F(HeldTest, PausesInWordsAndAsJson) {
  portal.on("GET", "/api/runs/8/pauses", portal_double::json(Json::array()));
  auto none = run({"runs", "pauses", "8"});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "no paused or held scenarios\n");
  Json list = Json::array({
      {{"scenario", "unit"},
       {"kind", "hold"},
       {"since", "2026-03-01T14:05:00Z"},
       {"until", "2026-03-01T15:05:09Z"}},
      {{"scenario", "net"},
       {"step", "ping"},
       {"kind", "pause"},
       {"since", "2026-03-01T14:00:00.5+01:00"},
       {"until", "later"}},
  });
  portal.on("GET", "/api/runs/9/pauses", portal_double::json(list));
  auto r = run({"runs", "pauses", "9"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(
      r.out,
      "unit held after its script since 2026-03-01 14:05; released by itself at 2026-03-01 15:05\n"
      "net paused at step ping since 2026-03-01 13:00; stops by itself at later\n");
  auto j = run({"runs", "pauses", "9", "--json"});
  EXPECT_EQ(j.out, R"([
  {
    "scenario": "unit",
    "step": "",
    "kind": "hold",
    "since": "2026-03-01T14:05:00Z",
    "until": "2026-03-01T15:05:09Z"
  },
  {
    "scenario": "net",
    "step": "ping",
    "kind": "pause",
    "since": "2026-03-01T14:00:00.5+01:00",
    "until": "later"
  }
]
)");
  portal.on("GET", "/api/runs/10/pauses", portal_double::error(404, "no such run"));
  auto e = run({"runs", "pauses", "10"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.err, "morvend runs pauses: 404 Not Found /api/runs/10/pauses: no such run\n");
}

// Three VMs: a runner with no scenario, a boot VM with no address and a null lease, and a unit VM
// with both.
Json vmList() {
  return Json::array({
      {{"scenario", ""},
       {"name", "runner-40"},
       {"kind", "runner"},
       {"node", "n1"},
       {"vmid", 901},
       {"ip", "10.0.0.2"},
       {"lease_after_s", 3.4}},
      {{"scenario", "boot"},
       {"name", "boot-vm0"},
       {"kind", "kestrin"},
       {"node", "n2"},
       {"vmid", 1203},
       {"ip", ""},
       {"lease_after_s", nullptr}},
      {{"scenario", "unit"},
       {"name", "unit-vm0"},
       {"kind", "kestrin"},
       {"node", "n2"},
       {"vmid", 1204},
       {"ip", "10.0.1.9"},
       {"lease_after_s", 12.5}},
  });
}

// While the run is running, a VM is live unless its scenario already has a result. boot passed, so
// boot-vm0 is gone; the runner, with no scenario, and unit-vm0, with no result, stay live. A
// failed consoles call does not fail the command.
TEST_F(HeldTest, VmsLiveWhileRunningUntilTheirScenarioHasAnOutcome) {
  portal.on("GET", "/api/runs/40", portal_double::json(Json{{"id", 40}, {"status", "running"}}));
  portal.on("GET", "/api/runs/40/detail",
            portal_double::json(Json{{"vms", vmList()},
                                     {"scenarios", {{{"scenario", "boot"}, {"result", "PASS"}}}}}));
  portal.on("GET", "/api/runs/40/consoles", portal_double::error(500, "down"));
  auto r = run({"runs", "vms", "40"});
  EXPECT_EQ(r.code, 0) << r.err;
  // An empty scenario, an empty address and a null lease print as "-". Leases show whole seconds,
  // so 3.4 becomes 3s and 12.5 becomes 12s.
  EXPECT_EQ(r.out,
            "SCENARIO     NAME                           KIND      HOST    VMID   ADDRESS         "
            "LEASE     STATE\n"
            "-            runner-40                      runner    n1      901    10.0.0.2        "
            "3s        live\n"
            "boot         boot-vm0                       kestrin   n2      1203   -               "
            "-         gone\n"
            "unit         unit-vm0                       kestrin   n2      1204   10.0.1.9        "
            "12s       live\n");
  auto j = run({"runs", "vms", "40", "--json"});
  EXPECT_EQ(j.code, 0);
  auto parsed = Json::parse(j.out);
  EXPECT_TRUE(parsed["consoles"].is_null());  // their call failed: no consoles
  // The JSON output adds fields the answer lacked, such as template as "", keeps a null lease as
  // null and puts consoles before vms.
  EXPECT_EQ(parsed["vms"][2]["template"], "");
  EXPECT_EQ(parsed["vms"][1]["lease_after_s"], nullptr);
  EXPECT_TRUE(j.out.starts_with(
      "{\n  \"consoles\": null,\n  \"vms\": [\n    {\n      \"scenario\": \"\",\n"));
}

// With the run passed, no VM is shown live. Console entries gain screen and web as false when the
// answer leaves them out.
TEST_F(HeldTest, VmsOfAPassedRunAreGone) {
  portal.on("GET", "/api/runs/41", portal_double::json(Json{{"id", 41}, {"status", "passed"}}));
  portal.on("GET", "/api/runs/41/detail", portal_double::json(Json{{"vms", vmList()}}));
  portal.on("GET", "/api/runs/41/consoles",
            portal_double::json(
                Json::array({{{"vm", "unit-vm0"}, {"scenario", "unit"}, {"full", true}}})));
  auto r = run({"runs", "vms", "41"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("live"), std::string::npos);
  auto j = run({"runs", "vms", "41", "--json"});
  EXPECT_TRUE(j.out.starts_with(R"({
  "consoles": [
    {
      "vm": "unit-vm0",
      "scenario": "unit",
      "full": true,
      "screen": false,
      "web": false
    }
  ],)"))
      << j.out;
  // When the run itself can't be fetched, the command fails with that 404.
  portal.on("GET", "/api/runs/42", portal_double::error(404, "no such run"));
  auto e = run({"runs", "vms", "42"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.err, "morvend runs vms: 404 Not Found /api/runs/42: no such run\n");
}

// In --json, consoles null and [] come out unchanged, and an empty detail gives vms as null.
TEST_F(HeldTest, VmsJsonKeepsTheConsolesAsTheyCame) {
  struct Case {
    std::string id;
    std::string answer;
    std::string want;
  } cases[] = {
      {"43", "null", "{\n  \"consoles\": null,\n  \"vms\": null\n}\n"},
      {"44", "[]", "{\n  \"consoles\": [],\n  \"vms\": null\n}\n"},
  };
  for (const auto& c : cases) {
    std::string runPath = "/api/runs/" + c.id;
    portal.on("GET", runPath, portal_double::json(Json{{"id", 43}, {"status", "running"}}));
    portal.on("GET", runPath + "/detail", portal_double::json(Json::object()));
    portal.on("GET", runPath + "/consoles", portal_double::text(c.answer, 200));
    auto j = run({"runs", "vms", c.id, "--json"});
    EXPECT_EQ(j.code, 0) << j.err;
    EXPECT_EQ(j.out, c.want) << c.answer;
  }
}

// Both the id and the vm are escaped as path segments. ports prints only the ports array,
// re-indented but with 1.7e9 kept as written, and the note goes to stderr. web takes --https
// anywhere among its words, posts sorted keys and prints the returned URL.
TEST_F(HeldTest, PortsAndWebEscapeTheirPathAndPrintTheAnswer) {
  portal.on(
      "GET", "/api/runs/4%202/consoles/a%2Fb/ports",
      portal_double::text(
          R"({"ports": [{"port": 80, "proto": "tcp", "since": 1.7e9}], "note": "from ss -ltn"})",
          200, "application/json"));
  auto p = run({"runs", "ports", "4 2", "a/b"});
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.out,
            "[\n  {\n    \"port\": 80,\n    \"proto\": \"tcp\",\n    \"since\": 1.7e9\n  }\n]\n");
  EXPECT_EQ(p.err, "note: from ss -ltn\n");

  portal.on("POST", "/api/runs/4%202/consoles/a%2Fb/web",
            portal_double::json(Json{{"url", "https://x/once/abc"}}));
  auto w = run({"runs", "web", "4 2", "--https", "a/b", "8080"});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_EQ(w.out, "https://x/once/abc\n");
  EXPECT_EQ(portal.requests("POST", "/api/runs/").at(0).body, R"({"https":true,"port":8080})");

  // A port must be plain decimal digits: trailing letters, signs, an empty word, hex and a leading
  // space are all refused with exit 2.
  for (std::string port : {"80x", "+-80", "", "0x50", " 80"}) {
    auto bad = run({"runs", "web", "4", "vm", port});
    EXPECT_EQ(bad.code, 2) << port;
    EXPECT_EQ(bad.err, "morvend runs web: port: a number\n") << port;
  }
  auto few = run({"runs", "web", "4", "vm"});
  EXPECT_EQ(few.code, 2);
  // Too few words give usage with exit 2.
  EXPECT_EQ(few.err, "usage: morvend runs web <id> <vm> <port> [--https]\n");
  portal.on("POST", "/api/runs/5/consoles/vm/web", portal_double::error(409, "no web ports"));
  auto no = run({"runs", "web", "5", "vm", "80"});
  EXPECT_EQ(no.code, 1);
  EXPECT_EQ(no.err, "morvend runs web: 409 Conflict /api/runs/5/consoles/vm/web: no web ports\n");
}

}  // namespace
