/*
 * Drives the support command end to end against a portal double: each test runs morvend with
 * arguments and stdin, then checks its exit code, its exact output and the requests the double
 * recorded. SupportTest runs the whole program, while SupportWaitTest calls cmdSupport in this
 * process on a fake clock, so the wait loop's polling and timeout are checked without real sleeps.
 * One exit-code scheme runs through the tests: 2 for wrong words or arguments, with no request
 * sent; 1 for a portal or file failure; 3 for a wait that saw nothing new; 0 otherwise.
 */
#include "support/support.hpp"
#include "harness/in_process.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class SupportTest : public PortalTest {
 protected:
  // The usage is whatever the bare support command prints to stderr, and the wrong-word cases
  // compare against it byte for byte, so they follow any change to it.
  std::string usage() { return run({"support"}).err; }
};

// A thread summary as the portal lists it. withRun adds run_id 42, which is what makes show print
// the run and scenario part of its header.
Json thread7(bool withRun) {
  Json t = {{"id", 7},
            {"project", "demo"},
            {"title", "boot hangs"},
            {"status", "answered"},
            {"scenario", "boot"},
            {"created_by", "ana"},
            {"updated_at", "2026-11-02T23:30:00Z"},
            {"messages", 2},
            {"last_kind", "reply"}};
  if (withRun) t["run_id"] = 42;
  return t;
}

// One thread message. All share one timestamp and the kind reply, so only id, author and body
// differ between the lines the tests expect.
Json message(int id, const std::string& author, const std::string& body) {
  return {{"id", id},
          {"author", author},
          {"kind", "reply"},
          {"body", body},
          {"created_at", "2026-11-03T08:15:00Z"}};
}

TEST_F(SupportTest, UsageTextAndWrongWords) {
  std::string text = usage();
  // The usage is exactly 12 lines, so adding a sub-command line changes this count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  // Each case misses, adds or misnames a word. --json alone names no sub-command, show and wait
  // take exactly one id, and resolve takes an id and a single note argument, so a note in two
  // words is refused.
  std::vector<std::vector<std::string>> cases = {
      {"support", "--json"},
      {"support", "nope"},
      {"support", "show"},
      {"support", "show", "1", "2"},
      {"support", "new", "demo"},
      {"support", "reply"},
      {"support", "wait"},
      {"support", "wait", "1", "2"},
      {"support", "resolve", "12", "done", "now"},
      {"support", "resolve", "12"},
  };
  for (const auto& args : cases) {
    auto r = run(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.err, text) << args.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(SupportTest, ListQueriesAndLines) {
  portal.onPrefix("GET", "/api/support", [](const portal_double::Request&) {
    return portal_double::json(Json::array({thread7(false)}));
  });
  // Arguments after the project are ignored. The line pads the id to six columns, the project to
  // twelve and the status to eleven, shows the update time without seconds, and ends with the
  // message count and last kind.
  auto r = run({"support", "list", "demo", "extra"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "#7     demo         answered    2026-11-02 23:30 boot hangs (2, last reply)\n");
  EXPECT_EQ(portal.requests().at(0).target, "/api/support?project=demo");

  portal.clearRequests();
  // --open becomes a status filter of four statuses, joined by commas that are percent-encoded as
  // %2C.
  auto j = run({"support", "list", "--open", "--json"});
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_EQ(portal.requests().at(0).target,
            "/api/support?status=open%2Canswered%2Cdecision%2Cfix-pending");
  auto printed = Json::parse(j.out);
  // run_id comes back as null when the portal sent none. The text match pins the field order and
  // the two-space indent of the printed JSON.
  EXPECT_TRUE(printed[0]["run_id"].is_null());
  EXPECT_TRUE(j.out.find("\"id\": 7,\n    \"project\": \"demo\",\n    \"title\"") !=
              std::string::npos)
      << j.out;

  portal.clearRequests();
  run({"support", "list"});
  // With no filter the query string is empty, but the '?' is kept.
  EXPECT_EQ(portal.requests().at(0).target, "/api/support?");
}

TEST_F(SupportTest, NewSendsTheTextAndTheRun) {
  // The reply spells the key ID, and the created id 31 is still printed.
  portal.on("POST", "/api/projects/demo/support", portal_double::json({{"ID", 31}}));
  // stdin is trimmed before sending, and '#42' is read as run 42. The body keys come out in
  // alphabetical order.
  auto r = run({"support", "new", "demo", "boot hangs", "--run", "#42", "--scenario", "boot"},
               {.input = "\n  it hangs at the loader\n\n"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "31\n");
  EXPECT_EQ(
      portal.requests().at(0).body,
      R"({"body":"it hangs at the loader","run_id":42,"scenario":"boot","title":"boot hangs"})");

  auto f = tmp.write("msg", "from a file\n");
  portal.clearRequests();
  // Without --run the run_id key is left out, while scenario is sent as an empty string. The
  // file's trailing newline is trimmed.
  EXPECT_EQ(run({"support", "new", "demo", "t", "--file", f.string()}).code, 0);
  EXPECT_EQ(portal.requests().at(0).body, R"({"body":"from a file","scenario":"","title":"t"})");
}

TEST_F(SupportTest, NewCutsStdinAt70KiBBeforeTrimming) {
  portal.on("POST", "/api/projects/demo/support", portal_double::json({{"id", 1}}));
  // Worked example: two spaces, 71676 a's, two spaces and 8320 b's make 80000 bytes. Cutting at 70
  // KiB (71680 bytes) keeps exactly the first three parts and drops every b, and trimming then
  // leaves only the a's. Trimming first would let two b's survive the cut.
  std::string text = "  " + std::string(71676, 'a') + "  " + std::string(8320, 'b');
  ASSERT_EQ(text.size(), 80000u);
  auto r = run({"support", "new", "demo", "t"}, {.input = text});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(portal.requests().at(0).json()["body"], std::string(71676, 'a'));
}

TEST_F(SupportTest, NewRefusesEmptyTextsAndBadRuns) {
  // For new, an unreadable --file counts as an empty text with exit 2. In reply below, a missing
  // file is a failure with exit 1.
  const std::string empty = "morvend support new: the text (--file or stdin) is empty\n";
  // --run takes a number with at most one leading '#'. A doubled '#' or a sign after it is refused
  // with the same message.
  struct Case {
    std::vector<std::string> args;
    std::string input, err;
  } cases[] = {
      {{"support", "new", "demo", "t"}, " \n\t", empty},
      {{"support", "new", "demo", "t", "--file", "/nonexistent/f"}, "text", empty},
      {{"support", "new", "demo", "t", "--run", "abc"},
       "text",
       "morvend support new: --run <id>\n"},
      {{"support", "new", "demo", "t", "--run", "##4"},
       "text",
       "morvend support new: --run <id>\n"},
      {{"support", "new", "demo", "t", "--run", "#+-4"},
       "text",
       "morvend support new: --run <id>\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args, {.input = c.input});
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(SupportTest, ShowWithAndWithoutARun) {
  // Thread 7 has a run and two messages. Thread 8 has neither, and its reply carries no messages
  // key at all.
  portal.on("GET", "/api/support/7",
            portal_double::json(
                {{"thread", thread7(true)},
                 {"messages", {message(1, "ana", "it hangs"), message(2, "ops", "looking")}}}));
  portal.on("GET", "/api/support/8", portal_double::json({{"thread", thread7(false)}}));
  auto r = run({"support", "show", "7"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The header shows run and scenario only for a thread with a run. Each message follows a '---'
  // line with its id, author, kind and time.
  EXPECT_EQ(r.out,
            "#7 demo: boot hangs [answered] run #42 boot\n"
            "--- #1 ana (reply) 2026-11-03 08:15\nit hangs\n"
            "--- #2 ops (reply) 2026-11-03 08:15\nlooking\n");
  EXPECT_EQ(run({"support", "show", "8"}).out, "#7 demo: boot hangs [answered]\n");
  // --json may come before the sub-command, and the missing messages still print as empty.
  auto j = run({"support", "--json", "show", "8"});
  auto printed = Json::parse(j.out);
  EXPECT_EQ(printed["thread"]["title"], "boot hangs");
  EXPECT_TRUE(printed["messages"].empty());
}

TEST_F(SupportTest, ReplyReadsTextOnlyWhenNeeded) {
  portal.on("POST", "/api/support/7/messages", portal_double::json({}));
  // With --status closed the text is not read: stdin holds 'not read', but the body sent is empty.
  auto closed = run({"support", "reply", "7", "--status", "closed"}, {.input = "not read"});
  EXPECT_EQ(closed.code, 0) << closed.err;
  EXPECT_EQ(closed.out, "sent\n");
  // An empty stdin still sends a reply with an empty body and an empty status, and exits 0.
  auto plain = run({"support", "reply", "7"}, {.input = ""});
  EXPECT_EQ(plain.code, 0);
  auto f = tmp.write("r", " thanks \n");
  run({"support", "reply", "7", "--file", f.string(), "--status", "open"});
  auto sent = portal.requests("POST", "/api/support/7/messages");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, R"({"body":"","status":"closed"})");
  EXPECT_EQ(sent[1].body, R"({"body":"","status":""})");
  EXPECT_EQ(sent[2].body, R"({"body":"thanks","status":"open"})");

  portal.clearRequests();
  // A missing --file fails with exit 1 and the system's error text, and sends nothing.
  auto missing = run({"support", "reply", "7", "--file", (tmp / "nope").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err,
            "morvend support: open " + (tmp / "nope").string() + ": no such file or directory\n");
  // A device or a huge log named by mistake is refused, not read into memory.
  auto endless = run({"support", "reply", "7", "--file", "/dev/zero"});
  EXPECT_EQ(endless.code, 1);
  EXPECT_EQ(endless.err, "morvend support: read /dev/zero: over 32 MiB, too large for a reply\n");
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(SupportTest, IncidentsAndResolve) {
  // Incident 12 has every field. Incident 13 lacks scenario and retry_run, which print as '-'.
  Json list = Json::array({{{"id", 12},
                            {"run_id", 40},
                            {"project", "demo"},
                            {"scenario", "boot"},
                            {"error", "host lost"},
                            {"retry_run", 41},
                            {"status", "open"},
                            {"created_at", "2026-11-03T08:15:00Z"}},
                           {{"id", 13},
                            {"run_id", 44},
                            {"project", "demo"},
                            {"error", "storage full"},
                            {"status", "resolved"},
                            {"created_at", "2026-11-04T10:00:00Z"}}});
  portal.on("GET", "/api/incidents?all=1", portal_double::json(list));
  // --all becomes all=1 and the extra word is ignored. Lines pad the id to six columns and the
  // status to eight, and show the creation time as month, day, hour and minute.
  auto r = run({"support", "incidents", "--all", "x"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "12    open     11-03 08:15 run #40 demo/boot retry #41: host lost\n"
            "13    resolved 11-04 10:00 run #44 demo/- retry -: storage full\n");
  // An incident with only an id is printed as a full record: zero for numbers, empty strings, null
  // for retry_run, the zero timestamp, and a note field the portal never sent.
  portal.on("GET", "/api/incidents", portal_double::json(Json::array({{{"id", 1}}})));
  auto j = run({"support", "incidents", "--json"});
  EXPECT_EQ(
      j.out,
      "[\n  {\n    \"id\": 1,\n    \"run_id\": 0,\n    \"project\": \"\",\n    \"scenario\": "
      "\"\",\n"
      "    \"error\": \"\",\n    \"retry_run\": null,\n    \"status\": \"\",\n    \"note\": \"\",\n"
      "    \"created_at\": \"0001-01-01T00:00:00Z\"\n  }\n]\n");

  portal.on("POST", "/api/incidents/12/resolve", portal_double::json({}));
  auto res = run({"support", "resolve", "12", "done now"});
  EXPECT_EQ(res.code, 0) << res.err;
  EXPECT_EQ(res.out, "resolved\n");
  // requests with "/" matches by prefix, so it finds the resolve call, whose body is the single
  // note argument as JSON.
  EXPECT_EQ(portal.requests("POST", "/").at(0).body, R"({"note":"done now"})");
}

TEST_F(SupportTest, PortalFailuresAndMissingToken) {
  portal.on("GET", "/api/support/9", portal_double::error(404, "no such thread"));
  auto r = run({"support", "show", "9"});
  EXPECT_EQ(r.code, 1);
  // A portal error prints status code, reason, path and the portal's message, and exits 1.
  EXPECT_EQ(r.err, "morvend support: 404 Not Found /api/support/9: no such thread\n");
  // Pointing MORVEND_TOKEN_FILE at a missing file leaves no token, and the command exits 1.
  auto t =
      run({"support", "incidents"}, {.env = {{"MORVEND_TOKEN_FILE", (tmp / "none").string()}}});
  EXPECT_EQ(t.code, 1);
  EXPECT_TRUE(t.err.starts_with("morvend support: no API token")) << t.err;
}

// The wait loop in this process on a fake clock.
class SupportWaitTest : public InProcessTest {
 protected:
  // Every wait test starts from thread 7, whose newest message is id 5, so the first poll asks for
  // after=5. /api/me names the caller 'me', and that login's own messages do not end a wait.
  SupportWaitTest() {
    portal.on("GET", "/api/support/7",
              portal_double::json({{"thread", thread7(false)},
                                   {"messages", {message(3, "me", "q"), message(5, "ops", "a")}}}));
    portal.on("GET", "/api/me", portal_double::json({{"login", "me"}}));
  }

  // Only the polls are collected: the '?' in the prefix leaves out the first plain read of the
  // thread.
  std::vector<std::string> polls() {
    std::vector<std::string> targets;
    for (const auto& r : portal.requests("GET", "/api/support/7?")) targets.push_back(r.target);
    return targets;
  }
};

TEST_F(SupportWaitTest, AnotherLoginsReplyEndsTheWait) {
  // The three answers for after=5 are used one per poll, in order: nothing, then a 502 the loop
  // rides out, then an own message that moves the cursor to 6 without ending the wait. At after=6
  // a reply from another login arrives, and both new messages print. Polls fall every 30 s, so the
  // fourth lands at 120 s.
  portal.on("GET", "/api/support/7?after=5", portal_double::json({{"messages", Json::array()}}));
  portal.on("GET", "/api/support/7?after=5", portal_double::error(502, "down"));
  portal.on("GET", "/api/support/7?after=5",
            portal_double::json({{"messages", {message(6, "me", "ping")}}}));
  portal.on(
      "GET", "/api/support/7?after=6",
      portal_double::json({{"messages", {message(7, "me", "again"), message(8, "ops", "fixed")}}}));
  auto start = clock.now();
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "7", "--timeout", "2m"}), 0);
  EXPECT_EQ(
      io.out(),
      "--- #7 me (reply) 2026-11-03 08:15\nagain\n--- #8 ops (reply) 2026-11-03 08:15\nfixed\n");
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(120));
  EXPECT_EQ(polls(),
            (std::vector<std::string>{"/api/support/7?after=5", "/api/support/7?after=5",
                                      "/api/support/7?after=5", "/api/support/7?after=6"}));
}

TEST_F(SupportWaitTest, OwnMessagesOnlyRunIntoTheTimeout) {
  portal.on("GET", "/api/support/7?after=5",
            portal_double::json({{"messages", {message(6, "me", "ping")}}}));
  portal.on("GET", "/api/support/7?after=6", portal_double::json({{"messages", Json::array()}}));
  auto start = clock.now();
  // Only own message 6 arrives. After the polls at 30 s and 60 s the minute is up, and the wait
  // exits 3 with nothing on stdout.
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "7", "--timeout", "1m"}), 3);
  EXPECT_EQ(io.out(), "");
  EXPECT_EQ(io.err(), "morvend support wait: nothing new before the timeout\n");
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(60));
  EXPECT_EQ(polls().size(), 2u);
}

TEST_F(SupportWaitTest, BadTimeoutAndFailedFirstRead) {
  // A timeout that is not a duration is refused before any request.
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "7", "--timeout", "soon"}), 2);
  EXPECT_EQ(io.err(), "morvend support wait: --timeout like 30m or 2h\n");
  EXPECT_TRUE(portal.requests().empty());
  portal.on("GET", "/api/support/9", portal_double::error(404, "no such thread"));
  // The first read of the thread fails with exit 1. ends_with is used because io.err still holds
  // the timeout message from above.
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "9"}), 1);
  EXPECT_TRUE(
      io.err().ends_with("morvend support: 404 Not Found /api/support/9: no such thread\n"));
}

// A timeout at the far end of what the clock counts still waits: its
// deadline does not wrap around into the past.
TEST_F(SupportWaitTest, TheLongestTimeoutWaitsForTheReply) {
  portal.on("GET", "/api/support/7?after=5",
            portal_double::json({{"messages", {message(6, "ops", "here")}}}));
  // Moving the clock on first makes the deadline start from a nonzero now. A single poll that
  // finds the reply shows the wait did not end at once.
  clock.sleep(std::chrono::hours(1));  // a clock that has run a while
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "7", "--timeout", "2562047h47m16s"}), 0);
  EXPECT_EQ(polls().size(), 1u);
}

TEST_F(SupportWaitTest, DefaultTimeoutIsTwoHours) {
  portal.on("GET", "/api/support/7?after=5", portal_double::json({{"messages", Json::array()}}));
  auto start = clock.now();
  // Without --timeout the wait runs 2 h. At one poll every 30 s, that is 7200 / 30 = 240 polls.
  EXPECT_EQ(morvend::cmdSupport(ctx, {"wait", "7"}), 3);
  EXPECT_EQ(clock.now() - start, std::chrono::hours(2));
  EXPECT_EQ(polls().size(), 240u);
}

}  // namespace
