// release-asset, watch and events against the double.
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;
namespace fs = std::filesystem;

namespace {

// A plain fixture over PortalTest.
class ReleaseTest : public PortalTest {};

// Downloads once to an -o path and once into the working directory without -o.
TEST_F(ReleaseTest, StreamsIntoThePartFileThenMovesIt) {
  // 3 × 1048576 + 5 = 3145733 bytes, the count printed on stderr.
  std::string bundle(3 * 1024 * 1024 + 5, 'b');
  portal.serveFile("/run/release/v1.2/update.bin", {.content = bundle});
  auto r = run({"release-asset", "v1.2", "update.bin", "-o", (tmp / "out.bin").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, (tmp / "out.bin").string() + ": 3145733 bytes\n");
  EXPECT_EQ(readFile(tmp / "out.bin"), bundle);
  // The data goes to out.bin.part first and is renamed at the end, so no part file remains.
  EXPECT_FALSE(fs::exists(tmp / "out.bin.part"));
  auto req = portal.requests().at(0);
  EXPECT_EQ(req.header("Authorization"), "Bearer run-token");
  EXPECT_EQ(req.header("Content-Type"), "");

  fs::create_directories(tmp / "cwd");
  // Without -o, the file is named after the asset and written to the working directory, and stderr
  // shows the bare name.
  auto here = run({"release-asset", "v1.2", "update.bin"}, {.cwd = (tmp / "cwd").string()});
  EXPECT_EQ(here.code, 0) << here.err;
  EXPECT_EQ(here.err, "update.bin: 3145733 bytes\n");
  EXPECT_EQ(readFile(tmp / "cwd/update.bin"), bundle);
}

// For each of SIGINT, SIGTERM and SIGHUP, a download stalled partway is signalled. The part file
// must be removed and the process must still die by that signal.
TEST_F(ReleaseTest, AnEndingSignalLeavesNoPartFile) {
  portal_double::ServedFile slow{.content = std::string(100000, 's')};
  // One fault per signal: each answer stops after 10 bytes and stalls for a minute.
  for (int i = 0; i < 3; ++i)
    slow.faults.push_back({.cutAfter = 10, .stall = std::chrono::minutes(1)});
  portal.serveFile("/run/release/v1/slow.bin", slow);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    auto out = tmp / ("slow-" + std::to_string(sig));
    // The command and environment are prepared before fork; the child only execs.
    ExecImage image({"release-asset", "v1", "slow.bin", "-o", out.string()},
                    {"MORVEND_API=" + portal.url(), "MORVEND_TOKEN=run-token", "SCENARIO=boot",
                     "PATH=/usr/bin:/bin"});
    pid_t pid = fork();
    if (pid == 0) image.exec();
    ASSERT_GT(pid, 0);
    // The first ten bytes are in the part file: the answer is stalled there.
    auto arrived = [&] {
      std::error_code ec;
      return fs::file_size(out.string() + ".part", ec) == 10;
    };
    // Polls up to 1000 × 20 ms, that is 20 seconds, for the part file to reach ten bytes.
    for (int i = 0; i < 1000 && !arrived(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(arrived()) << sig;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The process must end by the same signal rather than exit normally after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_FALSE(fs::exists(out.string() + ".part")) << sig;
    EXPECT_FALSE(fs::exists(out)) << sig;
  }
}

// A complete download whose final rename fails keeps its data in the part file.
TEST_F(ReleaseTest, AWholeFileWhoseRenameFailsStaysAsAPartFile) {
  portal.serveFile("/run/release/v1/app.bin", {.content = "whole"});
  auto out = tmp / "taken";
  fs::create_directories(out / "inside");  // a folder that is not empty: rename fails
  auto r = run({"release-asset", "v1", "app.bin", "-o", out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, testing::StartsWith("morvend release-asset: "));
  EXPECT_EQ(readFile(out.string() + ".part"), "whole");
}

TEST_F(ReleaseTest, ShortAnswersAndOtherStatusesFailWithoutAPartFile) {
  portal_double::ServedFile cut{.content = std::string(100000, 'c')};
  // The answer stops after 5000 of its 100000 bytes.
  cut.faults.push_back({.cutAfter = 5000});
  portal.serveFile("/run/release/v1/cut.bin", cut);
  auto out = tmp / "cut.bin";
  auto r = run({"release-asset", "v1", "cut.bin", "-o", out.string()});
  EXPECT_EQ(r.code, 1);
  // The message gives the bytes received against the expected total.
  EXPECT_EQ(r.err, "morvend release-asset: got 5000 of 100000 bytes\n");
  EXPECT_FALSE(fs::exists(out.string() + ".part"));
  EXPECT_FALSE(fs::exists(out));

  portal.on("GET", "/run/release/v1/none.bin", portal_double::text("", 204));
  auto n = run({"release-asset", "v1", "none.bin", "-o", out.string()});
  EXPECT_EQ(n.code, 1);
  // A 204 counts as an error; its empty body leaves a trailing space after the status text.
  EXPECT_EQ(n.err, "morvend release-asset: 204 No Content \n");
  portal.on("GET", "/run/release/v1/gone.bin", portal_double::error(404, "no such file"));
  EXPECT_EQ(run({"release-asset", "v1", "gone.bin", "-o", out.string()}).err,
            "morvend release-asset: 404 Not Found {\"error\":\"no such file\"}\n");
  EXPECT_FALSE(fs::exists(out.string() + ".part"));

  // An empty MORVEND_TOKEN counts as unset.
  auto env = run({"release-asset", "v1", "x"}, {.env = {{"MORVEND_TOKEN", ""}}});
  EXPECT_EQ(env.code, 1);
  EXPECT_EQ(env.err, "morvend release-asset: works inside a run (MORVEND_API, MORVEND_TOKEN)\n");
  // Too few or too many arguments exit 2 with the usage line.
  for (auto args : std::vector<std::vector<std::string>>{{"release-asset", "v1"},
                                                         {"release-asset", "a", "b", "c"}}) {
    auto u = run(args);
    EXPECT_EQ(u.code, 2);
    EXPECT_EQ(u.err, "usage: morvend release-asset <tag> <file> [-o out]\n");
  }
}

class EventsTest : public PortalTest {};

// watch on or off sends one POST whose query holds the name, on as 1 or 0, and the scenario.
TEST_F(EventsTest, WatchSwitchesByName) {
  portal.onPrefix("POST", "/run/watch",
                  [](const portal_double::Request&) { return portal_double::text(""); });
  EXPECT_EQ(run({"watch", "on", "panic"}).code, 0);
  // MORVEND_RECORD_AS replaces the scenario, here with rec.
  EXPECT_EQ(run({"watch", "off", "kernel oops"}, {.env = {{"MORVEND_RECORD_AS", "rec"}}}).code, 0);
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/run/watch?name=panic&on=1&scenario=boot");
  // The space in the name becomes "+", and the query keys appear in alphabetical order.
  EXPECT_EQ(reqs[1].target, "/run/watch?name=kernel+oops&on=0&scenario=rec");
  for (auto args : std::vector<std::vector<std::string>>{
           {"watch", "toggle", "p"}, {"watch", "on"}, {"watch", "on", "a", "b"}}) {
    auto u = run(args);
    EXPECT_EQ(u.code, 2);
    EXPECT_EQ(u.err, "usage: morvend watch off|on <name>\n");
  }
  // None of the usage errors sent a request.
  EXPECT_EQ(portal.requests().size(), 2u);
}

// list prints one "seq name vm: line" per event, or the events array when --json is given.
TEST_F(EventsTest, ListPrintsLinesOrJson) {
  Json events = {{"events",
                  {{{"seq", 1},
                    {"name", "panic"},
                    {"vm", "box"},
                    {"line", "Kernel panic"},
                    {"offset", 40},
                    {"at", "t1"}},
                   {{"seq", 2},
                    {"name", "login"},
                    {"vm", "db"},
                    {"line", "login:"},
                    {"offset", 90},
                    {"at", "t2"}}}}};
  portal.on("GET", "/run/events?scenario=boot", portal_double::json(events));
  portal.on("GET", "/run/events?scenario=empty", portal_double::json(Json::object()));
  // The extra word stray is accepted.
  auto r = run({"events", "list", "stray"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1 panic box: Kernel panic\n2 login db: login:\n");
  auto j = run({"events", "--json", "list"});
  EXPECT_EQ(j.code, 2);  // the form word comes first
  auto js = run({"events", "list", "--json"});
  // The JSON output keeps each event's fields in the order of the answer.
  EXPECT_EQ(js.out,
            R"([{"seq":1,"name":"panic","vm":"box","line":"Kernel panic","offset":40,"at":"t1"},)"
            R"({"seq":2,"name":"login","vm":"db","line":"login:","offset":90,"at":"t2"}])"
            "\n");
  // An answer with no events field prints nothing, or null with --json.
  auto none = run({"events", "list"}, {.env = {{"MORVEND_RECORD_AS", "empty"}}});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(run({"events", "list", "--json"}, {.env = {{"MORVEND_RECORD_AS", "empty"}}}).out,
            "null\n");
}

// wait asks with wait=5m by default and prints only the first event it gets.
TEST_F(EventsTest, WaitPrintsTheFirstEventAndMapsTheTimeout) {
  // The name, --vm and --after go into a query with its keys in alphabetical order.
  portal.on("GET", "/run/events?after=3&name=kernel&scenario=boot&vm=box&wait=5m",
            portal_double::json(
                Json{{"events",
                      {{{"seq", 4}, {"name", "kernel"}, {"vm", "box"}, {"line", "oops"}},
                       {{"seq", 5}, {"name", "kernel"}, {"vm", "box"}, {"line", "later"}}}}}));
  auto r = run({"events", "wait", "kernel", "--vm", "box", "--after", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "kernel box: oops\n");
  // The seq of the printed event goes to stderr.
  EXPECT_EQ(r.err, "next: 4\n");

  // A 408 means the wait timed out, which gives exit 3.
  portal.on("GET", "/run/events?name=kernel&scenario=boot&wait=2m",
            portal_double::text("nothing", 408));
  // The --timeout=2m form sets wait=2m.
  auto t = run({"events", "wait", "--timeout=2m", "kernel"});
  EXPECT_EQ(t.code, 3);
  EXPECT_EQ(t.err, "morvend events wait: no kernel before the timeout\n");
  portal.on("GET", "/run/events?name=quiet&scenario=boot&wait=5m",
            portal_double::json(Json{{"events", Json::array()}}));
  // An empty events list also exits 3, and prints nothing.
  auto q = run({"events", "wait", "quiet"});
  EXPECT_EQ(q.code, 3);
  EXPECT_EQ(q.out + q.err, "");
  portal.on("GET", "/run/events?name=bad&scenario=boot&wait=5m", portal_double::text("down", 503));
  EXPECT_EQ(run({"events", "wait", "bad"}).err,
            "morvend events wait: 503 Service Unavailable: down\n");
  portal.on("GET", "/run/events?name=odd&scenario=boot&wait=5m",
            portal_double::text("upstream gave 408", 502));
  // A 502 whose body mentions 408 is still a plain failure, because the status code decides and
  // not the body.
  auto odd = run({"events", "wait", "odd"});
  EXPECT_EQ(odd.code, 1);
  EXPECT_EQ(odd.err, "morvend events wait: 502 Bad Gateway: upstream gave 408\n");

  const std::string usage =
      "usage: morvend events list [--json] | wait <name> [--vm v] [--after N] [--timeout 5m]\n";
  // Each malformed form exits 2 with the same usage line.
  for (auto args : std::vector<std::vector<std::string>>{
           {"events"}, {"events", "wait"}, {"events", "wait", "a", "b"}, {"events", "show"}}) {
    auto u = run(args);
    EXPECT_EQ(u.code, 2);
    EXPECT_EQ(u.err, usage);
  }
}

}  // namespace
