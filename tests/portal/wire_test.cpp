// What reaches the wire and what comes back from it, for every kind of
// request: paths as built, words as a URL-parsing client sends them, answers
// whose body breaks off, status lines as the server wrote them, JSON as
// leniently as the services write it.
#include <algorithm>

#include <gtest/gtest.h>

#include "double/raw_server.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;
using portal_double::RawServer;

namespace {

// Each test runs the real command line against the portal double and then inspects what arrived.
class WireTest : public PortalTest {
 protected:
  // The targets of every request the double got, in order.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : portal.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::string file(const std::string& name, const std::string& content) {
    return tmp.write(name, content).string();
  }
};

// A body that breaks off after `keep` of its bytes, with the status set.
portal_double::Response cut(int status, std::string body, long long keep) {
  // Only the first `keep` bytes of the body are sent before the connection ends.
  auto r = portal_double::text(std::move(body), status);
  r.cutAfter = keep;
  return r;
}

// Commands may send more than one request, so cases check that a target is present rather than
// that it is the only one.
bool has(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

// "." and ".." path segments must reach the server as typed, not collapsed the way URL
// normalisation would collapse them.
TEST_F(WireTest, DotWordsReachTheServerUnfolded) {
  std::string value = file("v", "x");
  struct Case {
    std::vector<std::string> args;
    std::string target;
  } cases[] = {
      {{"runs", "cancel", ".."}, "POST /api/runs/../cancel"},
      {{"runs", "cancel", "."}, "POST /api/runs/./cancel"},
      {{"runs", "evidence", "25", "boot", "../x"}, "GET /api/runs/25/evidence/boot/../x"},
      {{"runs", "evidence", "25", ".", "./x"}, "GET /api/runs/25/evidence/././x"},
      {{"projects", "show", ".."}, "GET /api/projects/.."},
      {{"projects", "secret", "set", "p", "..", "--file", value}, "PUT /api/projects/p/secrets/.."},
      {{"cache", "drop", ".."}, "DELETE /run/cache/.."},
      {{"vm", "..", "stop"}, "POST /run/vm/../stop?scenario=boot"},
      {{"secret", "."}, "GET /run/secret/."},
      {{"release-asset", "..", "x", "-o", (tmp / "out").string()}, "GET /run/release/../x"},
  };
  for (const auto& c : cases) {
    // Requests are cleared before each case, so targets() lists only that case's requests.
    portal.clearRequests();
    run(c.args);
    EXPECT_TRUE(has(targets(), c.target))
        << c.args[0] << " " << c.args[1] << ": " << testing::PrintToString(targets());
  }
}

TEST_F(WireTest, WordsAsTheyStandGoOutAsAParsingClientSendsThem) {
  portal_double::ServedFile blank{"with a blank\n"};
  portal_double::ServedFile accent{"non-ASCII\n"};
  // The double serves these files only at the encoded paths: a blank becomes %20, each non-ASCII
  // byte is escaped, and "%" becomes %25.
  portal.serveFile("/api/runs/25/evidence/boot/a%20b.txt", blank);
  portal.serveFile("/api/runs/25/evidence/boot/caf%C3%A9%25.log", accent);
  auto a = run({"runs", "evidence", "25", "boot", "a b.txt"});
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, "with a blank\n");
  auto b = run({"runs", "evidence", "25", "boot", "caf\xC3\xA9%.log"});
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(b.out, "non-ASCII\n");

  portal.clearRequests();
  run({"secret", "a b#c"});
  run({"env"}, {.env = {{"SCENARIO", "x y\xFF"}}});
  run({"runs", "cancel", "7?x=1"});
  run({"runs", "cancel", "%41"});
  // A blank becomes %20 and "#" becomes %23, and the byte \xFF in the query becomes %FF. "?" and
  // an existing "%41" pass through unchanged, so "7?x=1" starts the query early.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{"GET /run/secret/a%20b%23c", "GET /run/env?scenario=x%20y%FF",
                                      "POST /api/runs/7?x=1/cancel", "POST /api/runs/%41/cancel"}));
  ASSERT_EQ(portal.requests().size(), 4u);
  // The server's path stops at that "?", so it sees /api/runs/7.
  EXPECT_EQ(portal.requests()[2].path, "/api/runs/7");
}

// \n, \t and \x7f fail URL parsing before any connection is made. The message quotes the URL with
// the character escaped.
TEST_F(WireTest, AControlCharacterIsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"runs", "cancel", "a\nb"},
       "morvend runs cancel: parse \"" + portal.url() +
           "/api/runs/a\\nb/cancel\": net/url: invalid control character in URL\n"},
      {{"runs", "evidence", "1", "boot", "x\ty"},
       "morvend runs evidence: parse \"" + portal.url() +
           "/api/runs/1/evidence/boot/x\\ty\": net/url: invalid control character in URL\n"},
      {{"secret", "a\x7f"},
       "morvend secret: parse \"" + portal.url() +
           "/run/secret/a\\x7f\": net/url: invalid control character in URL\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(portal.requests().empty()) << testing::PrintToString(targets());
}

TEST_F(WireTest, ABrokenAnswerKeepsItsStatus) {
  portal.on("GET", "/api/runs/9", cut(404, "no such run, and more", 11));
  // The body {"ok": true, "more": "x"} is 25 bytes. Cut at 4 with a 200 status, it must fail as a
  // transport error.
  portal.on("POST", "/api/runs/5/cancel", cut(200, R"({"ok": true, "more": "x"})", 4));
  // Non-2xx cuts keep their status, and the bytes that did arrive become the message. "not yours
  // at all" cut at 9 gives "not yours".
  portal.on("PUT", "/api/projects/p/secrets/k", cut(403, "not yours at all", 9));
  portal.on("POST", "/run/check", cut(409, "step closed and more", 11));
  portal.on("POST", "/run/evidence?name=f&scenario=boot", cut(500, "disk full and more", 9));
  std::string value = file("f", "v");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"runs", "show", "9"}, 1, "", "morvend runs: 404 Not Found /api/runs/9: no such run\n"},
      // A success cut short is no success: what the portal did is not known.
      {{"runs", "cancel", "5"},
       1,
       "",
       "morvend runs cancel: Post \"" + portal.url() +
           "/api/runs/5/cancel\": answer cut at 4 of 25 bytes\n"},
      {{"projects", "secret", "set", "p", "k", "--file", value},
       1,
       "",
       "morvend projects secret: 403 Forbidden: not yours\n"},
      {{"check", "boots", "PASS"},
       1,
       "",
       "morvend check: POST /run/check: 409 Conflict step closed\n"},
      {{"evidence", value}, 1, "", "morvend evidence: 500 Internal Server Error: disk full\n"},
  };
  // Each command formats its errors in its own way, so whole stderr lines are compared.
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// A 403 whose body breaks off is still a refusal, not an outage, so the wait must end after one
// request.
TEST_F(WireTest, AWaitEndsAtOnceOnARefusalWhoseBodyBreaksOff) {
  portal.on("GET", "/api/runs/5?output=0", cut(403, "not yours, and more", 9));
  RunOptions o;
  o.timeoutSeconds = 60;  // riding it out as an outage would take ten minutes
  auto r = run({"runs", "wait", "5"}, o);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend runs wait: 403 Forbidden /api/runs/5?output=0: not yours\n");
  EXPECT_EQ(portal.requests().size(), 1u);
}

TEST_F(WireTest, TheErrorKeyMatchesInAnyCase) {
  portal.on("PUT", "/api/projects/p/secrets/k",
            portal_double::text(R"({"ERROR":"not yours"})", 403, "application/json"));
  auto r = run({"projects", "secret", "set", "p", "k", "--file", file("f", "v")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend projects secret: 403 Forbidden: not yours\n");
}

TEST_F(WireTest, EveryErrorShowsTheStatusLineTheServerSent) {
  std::string value = file("f", "v");
  tmp.write("d/a", "a");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    // Most cases use 418. A case can override the status line when a retried status would make the
    // command wait.
    std::string statusLine = "HTTP/1.1 418 Short And Stout";
  } cases[] = {
      {{"runs", "show", "1"}, "morvend runs: 418 Short And Stout /api/runs/1: tea\n"},
      {{"projects", "secret", "set", "p", "k", "--file", value},
       "morvend projects secret: 418 Short And Stout: tea\n"},
      {{"projects", "upload", "p", "v1", value},
       "morvend projects upload: " + value + ": 418 Short And Stout\n"},
      // Other statuses are tried again; a refusal is not.
      {{"runs", "evidence", "1", "boot", "f"},
       "morvend runs evidence: 404 Nowhere Here: tea\n",
       "HTTP/1.1 404 Nowhere Here"},
      {{"check", "boots", "PASS"}, "morvend check: POST /run/check: 418 Short And Stout tea\n"},
      {{"evidence", value}, "morvend evidence: 418 Short And Stout: tea\n"},
      {{"cache", "save", "k", "d"}, "morvend cache: save k: 418 Short And Stout tea\n"},
      {{"vm", "a", "serial"}, "morvend vm serial: 418 Short And Stout tea\n"},
      {{"release-asset", "v1", "f", "-o", (tmp / "out").string()},
       "morvend release-asset: 418 Short And Stout tea\n"},
  };
  for (const auto& c : cases) {
    // Content-Length 4 is "tea\n", and Connection: close ends the answer after it.
    RawServer server(c.statusLine + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\ntea\n");
    RunOptions o;
    // Both variables point at the raw server, so user commands and runner commands reach it.
    o.env = {{"MORVEND_URL", server.url()}, {"MORVEND_API", server.url()}};
    o.cwd = tmp.path().string();  // the cache takes paths relative to here
    auto r = run(c.args, o);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(WireTest, AnswersWithBadUnicodeReadWithReplacementCharacters) {
  // The expected output is the UTF-8 encoding of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"ana\xFF", "ana" + fffd},
      {"bo\\ud800b", "bo" + fffd + "b"},
      {"cy\\udc00\\ud83d\\ude00", "cy" + fffd + "\xF0\x9F\x98\x80"},
  };
  // The answers are given out in turn, one for each case.
  for (const auto& c : cases) {
    // The same route is registered once per case, and each list request gets the next answer.
    portal.on("GET", "/api/runs",
              portal_double::text(R"({"runs":[{"id":7,"status":"passed","kind":"pipeline",)"
                                  R"("args":"a","started_by":")" +
                                      c.name + R"("}]})",
                                  200, "application/json"));
  }
  for (const auto& c : cases) {
    auto r = run({"runs", "list"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The started_by name is the last word of the output line.
    EXPECT_EQ(r.out.substr(r.out.rfind(' ') + 1), c.want + "\n");
  }
}

}  // namespace
