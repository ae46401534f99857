// An answer that breaks off before its end is no answer: the runner
// commands fail on it as curl does (its exit 18), and pass on nothing of it.
#include <filesystem>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// A plain fixture over PortalTest.
class CutAnswerTest : public PortalTest {};

// A 200 answer cut after keep bytes. With chunked set, the answer is sent chunked and the client
// has no total length to compare against.
portal_double::Response cutAt(std::string body, long long keep, bool chunked = false) {
  auto r = portal_double::text(std::move(body), 200, "application/octet-stream");
  r.cutAfter = keep;
  r.chunked = chunked;
  return r;
}

// Each runner command gets a cut answer and must exit 1 with nothing on stdout and a single line
// naming the request.
TEST_F(CutAnswerTest, ASuccessCutShortFailsAndPassesNothingOn) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1000, 'p');
  const std::string shot = (tmp / "shot.png").string();
  const std::string diskExec = R"({"exit":0,"stdout":"secret listing\n","stderr":""})";
  struct Case {
    std::vector<std::string> args;
    std::string method, target, body;
    long long keep;
    std::string prefix;
    bool chunked = false;
  } cases[] = {
      {{"secret", "db"}, "GET", "/run/secret/db", "s3cret-value", 3, "morvend secret:"},
      {{"secret", "api"}, "GET", "/run/secret/api", "s3cret-value", 3, "morvend secret:", true},
      {{"env"}, "GET", "/run/env?scenario=boot", R"({"commit":"abc"})", 5, "morvend env:"},
      {{"step", "start", "a"}, "POST", "/run/step", R"({"action":"continue"})", 5, "morvend step:"},
      {{"check", "a", "PASS"}, "POST", "/run/check", "{}", 1, "morvend check:"},
      {{"vm", "box", "start"},
       "POST",
       "/run/vm/box/start?scenario=boot",
       R"({"ip":"10.0.0.7"})",
       4,
       "morvend vm:"},
      {{"vm", "box", "screenshot", shot},
       "GET",
       "/run/vm/box/screenshot?scenario=boot",
       png,
       100,
       "morvend vm screenshot:"},
      {{"vm", "box", "disk-exec", "ls"},
       "POST",
       "/run/vm/box/disk-exec?scenario=boot",
       diskExec,
       20,
       "morvend vm disk-exec:"},
      {{"vm", "box", "wait", "--state", "on"},
       "POST",
       "/run/vm/box/wait?scenario=boot&state=on&timeout=5m",
       R"({"met":true})",
       3,
       "morvend vm wait:"},
      {{"events", "list"},
       "GET",
       "/run/events?scenario=boot",
       R"({"events":[]})",
       3,
       "morvend events:"},
      {{"events", "wait", "k"},
       "GET",
       "/run/events?name=k&scenario=boot&wait=5m",
       R"({"events":[{"seq":1}]})",
       3,
       "morvend events wait:"},
      {{"cache", "list"}, "GET", "/run/cache", R"({"entries":[]})", 3, "morvend cache:"},
  };
  for (const auto& c : cases) {
    portal.on(c.method, c.target, cutAt(c.body, c.keep, c.chunked));
    auto r = run(c.args);
    // The args are printed with any failure in this iteration.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // A sized answer reports keep against the body's size, for example "at 3 of 12 bytes" for the
    // db secret; a chunked one reports only "after 3 bytes".
    std::string said = c.chunked ? "after " + std::to_string(c.keep) + " bytes"
                                 : "at " + std::to_string(c.keep) + " of " +
                                       std::to_string(c.body.size()) + " bytes";
    // Only GET and POST occur in the cases.
    std::string word = c.method == "GET" ? "Get" : "Post";
    EXPECT_EQ(r.err, c.prefix + " " + word + " \"" + portal.url() + c.target + "\": answer cut " +
                         said + "\n");
  }
  // No screenshot file is written from a partial image.
  EXPECT_FALSE(std::filesystem::exists(shot));
}

}  // namespace
