/*
 * Runs morvend::call, callRaw, callWaiting and callTimeout in this process against the portal
 * double, through the shared ctx that ClientTest sets up. Each test registers answers with
 * portal.on for a method and target, makes calls, and checks the decoded output or the error's
 * text and status. It then reads portal.requests() to see what went out on the wire. The waiting
 * tests move `clock` forward between calls to reach the edges of the outage window. The last test
 * swaps ctx.portal.base for a RawServer, so that the status line comes back exactly as written.
 */
#include <gtest/gtest.h>

#include "cli/clock.hpp"
#include "double/raw_server.hpp"
#include "harness/in_process.hpp"
#include "portal/client.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// The client in this process, pointed at a double.
class ClientTest : public InProcessTest {
 protected:
  // The token keeps a leading blank and a trailing line break, so every call also checks trimming:
  // BodiesAreCompact expects the header to be exactly "Bearer secret".
  ClientTest() : InProcessTest(" secret\n") {}
};

// Status errors read "<code> <reason> <target>: <message>", with the target keeping its query. A
// JSON "error" value becomes the message, and a plain body is trimmed, so "  boom \n" gives
// "boom".
TEST_F(ClientTest, StatusErrorsCarryCodeLinePathAndMessage) {
  portal.on("GET", "/api/runs/9", portal_double::error(404, "no such run"));
  portal.on("GET", "/api/runs/8?x=1", portal_double::text("  boom \n", 500));
  auto a = morvend::call(ctx, "GET", "/api/runs/9", std::nullopt, nullptr);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().status, 404);
  EXPECT_TRUE(a.error().isStatus());
  EXPECT_EQ(a.error().text, "404 Not Found /api/runs/9: no such run");
  auto b = morvend::call(ctx, "GET", "/api/runs/8?x=1", std::nullopt, nullptr);
  EXPECT_EQ(b.error().text, "500 Internal Server Error /api/runs/8?x=1: boom");

  // The "error" key matches in any case; a non-text one leaves the body.
  portal.on("GET", "/api/a",
            portal_double::text(R"({"Error":"not yours"})", 403, "application/json"));
  // Since 7 is not text, the whole body `{"error":7}` stands as the message.
  portal.on("GET", "/api/b", portal_double::text(R"({"error":7})", 409, "application/json"));
  EXPECT_EQ(morvend::call(ctx, "GET", "/api/a", std::nullopt, nullptr).error().text,
            "403 Forbidden /api/a: not yours");
  EXPECT_EQ(morvend::call(ctx, "GET", "/api/b", std::nullopt, nullptr).error().text,
            R"(409 Conflict /api/b: {"error":7})");
}

// Both a missing path and the temp folder itself must give the same no-token error, naming the
// path that was tried.
TEST_F(ClientTest, AnUnreadableTokenFileIsTheNoTokenError) {
  // A folder opens on some systems but never reads: no token either.
  for (const auto& path : {tmp.path() / "missing", tmp.path()}) {
    // ctx is shared, so the token path is repointed on each pass.
    ctx.portal.tokenPath = path.string();
    auto r = morvend::call(ctx, "GET", "/api/runs", std::nullopt, nullptr);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(
        r.error().text,
        "no API token: create one in the portal (API tokens) and save it in " + path.string());
  }
  // The token is checked before anything is sent, so the portal must have seen no request at all.
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(ClientTest, BodiesAreCompactWithSortedKeysAndEscapes) {
  portal.on("POST", "/api/x", portal_double::json(Json{{"ok", true}}));
  Json out;
  ASSERT_TRUE(morvend::call(ctx, "POST", "/api/x", Json{{"z", "<&>"}, {"a", 1}}, &out));
  EXPECT_EQ(out["ok"], true);
  auto req = portal.requests().at(0);
  EXPECT_EQ(req.body, R"({"a":1,"z":"\u003c\u0026\u003e"})");
  EXPECT_EQ(req.header("Authorization"), "Bearer secret");
}

TEST_F(ClientTest, EmptyOrBadAnswersAreDecodingErrors) {
  portal.on("GET", "/api/empty", portal_double::text(""));
  portal.on("GET", "/api/bad", portal_double::text("{oops"));
  Json out;
  EXPECT_FALSE(morvend::call(ctx, "GET", "/api/empty", std::nullopt, &out));
  EXPECT_FALSE(morvend::call(ctx, "GET", "/api/bad", std::nullopt, &out));
  // With nullptr as the output, nothing is decoded, so an empty 200 body counts as success.
  EXPECT_TRUE(morvend::call(ctx, "GET", "/api/empty", std::nullopt, nullptr));
}

TEST_F(ClientTest, RawReadsAtMost16MiBAndGivesPlainErrors) {
  // The body is 20 MiB; callRaw must stop at 16 MiB (16777216 bytes) and still succeed.
  std::string big(20 * 1024 * 1024, 'x');
  portal.on("GET", "/api/big", portal_double::text(big, 200, "application/octet-stream"));
  portal.on("GET", "/api/gone", portal_double::error(410, "gone"));
  auto r = morvend::callRaw(ctx, "GET", "/api/big");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 16u * 1024 * 1024);
  auto e = morvend::callRaw(ctx, "GET", "/api/gone");
  ASSERT_FALSE(e);
  // A callRaw status error is not marked isStatus, and its message keeps the JSON body as it came
  // instead of unwrapping "error".
  EXPECT_FALSE(e.error().isStatus());
  EXPECT_EQ(e.error().text, R"(410 Gone /api/gone: {"error":"gone"})");
  auto req = portal.requests("GET", "/api/big").at(0);
  // A raw GET sends no Content-Type, but it still sends the client header.
  EXPECT_EQ(req.header("Content-Type"), "");
  EXPECT_EQ(req.header("X-Morvend-Client"), "cli");
}

TEST_F(ClientTest, WaitingRidesOutagesWithOneNoteEach) {
  // Five answers on one route are served in turn. callWaiting gives true only for a real answer,
  // and false while it rides out an outage.
  portal.on("GET", "/api/runs/1", portal_double::error(502, "down"));
  portal.on("GET", "/api/runs/1", portal_double::error(503, "down"));
  portal.on("GET", "/api/runs/1", portal_double::json(Json{{"id", 1}}));
  portal.on("GET", "/api/runs/1", portal_double::error(504, "again"));
  portal.on("GET", "/api/runs/1", portal_double::json(Json{{"id", 1}}));
  // `since` carries the outage state from call to call. It starts with no outage, and the same
  // object must be passed to every call.
  morvend::FailingSince since;
  Json out;
  std::vector<bool> oks;
  for (int i = 0; i < 5; ++i) {
    auto r = morvend::callWaiting(ctx, "/api/runs/1", &out, since);
    ASSERT_TRUE(r) << r.error().text;
    oks.push_back(*r);
    clock.sleep(std::chrono::seconds(10));
  }
  // 502 opens an outage and prints one note. 503 continues it silently. The answer prints "answers
  // again", 504 opens a second outage, and the last answer closes it.
  EXPECT_EQ(oks, (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(io.err(),
            "morvend: 502 Bad Gateway /api/runs/1: down; trying again for up to 10m0s\n"
            "morvend: the portal answers again\n"
            "morvend: 504 Gateway Timeout /api/runs/1: again; trying again for up to 10m0s\n"
            "morvend: the portal answers again\n");
}

// The first 503 starts the window at time 0. At exactly 10m the call is still waiting, and at
// 10m1s it returns the 503 as an error.
TEST_F(ClientTest, WaitingGivesUpAfterTenMinutesOrOnOtherStatuses) {
  portal.on("GET", "/api/runs/2", portal_double::error(503, "down"));
  portal.on("GET", "/api/runs/3", portal_double::error(403, "not yours"));
  morvend::FailingSince since;
  Json out;
  ASSERT_FALSE(*morvend::callWaiting(ctx, "/api/runs/2", &out, since));
  clock.sleep(std::chrono::minutes(10));
  ASSERT_FALSE(
      *morvend::callWaiting(ctx, "/api/runs/2", &out, since));  // exactly 10 minutes: still waiting
  clock.sleep(std::chrono::seconds(1));
  auto late = morvend::callWaiting(ctx, "/api/runs/2", &out, since);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().status, 503);

  // A fresh FailingSince keeps the expired outage of /api/runs/2 from affecting this call. 403 is
  // not a status worth waiting on, so it fails at once.
  morvend::FailingSince fresh;
  auto refused = morvend::callWaiting(ctx, "/api/runs/3", &out, fresh);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 403);
}

// A success whose body breaks off, on the way or by the time limit, is no
// answer; the statuses outside 2xx keep theirs (ABrokenAnswerKeepsItsStatus).
TEST_F(ClientTest, ASuccessCutShortIsAnError) {
  // The body is 30 bytes, which is the "of 30" in every expected message.
  const std::string body = R"({"id": 5, "status": "running"})";
  // cutAfter ends the body after `keep` bytes. stallAfterCut then holds the connection idle, so
  // only the time limit can end the read.
  auto cut = [&](long long keep, std::chrono::milliseconds stall = {}) {
    auto r = portal_double::text(body, 200, "application/json");
    r.cutAfter = keep;
    r.stallAfterCut = stall;
    return r;
  };
  portal.on("GET", "/api/runs/5", cut(4));
  portal.on("GET", "/api/raw", cut(7));
  portal.on("GET", "/api/slow", cut(2, std::chrono::seconds(30)));
  // Transport errors name the method as "Get" and quote the full URL, while status errors show
  // only the target.
  const std::string where = "Get \"" + portal.url();
  Json out;
  auto a = morvend::call(ctx, "GET", "/api/runs/5", std::nullopt, &out);
  ASSERT_FALSE(a);
  EXPECT_FALSE(a.error().isStatus());
  EXPECT_EQ(a.error().text, where + "/api/runs/5\": answer cut at 4 of 30 bytes");
  auto b = morvend::callRaw(ctx, "GET", "/api/raw");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text, where + "/api/raw\": answer cut at 7 of 30 bytes");
  // Two bytes arrive, then 30s of silence against a 300ms limit, so the cut message gains the
  // time-limit note.
  auto c = morvend::callTimeout(ctx, "GET", "/api/slow", std::nullopt, nullptr,
                                std::chrono::milliseconds(300));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text,
            where + "/api/slow\": answer cut at 2 of 30 bytes (time limit of 300ms exceeded)");
}

TEST_F(ClientTest, TimeoutIsForOneCallOnly) {
  portal.on("GET", "/api/slow", [](const portal_double::Request&) {
    auto r = portal_double::json(Json::object());
    // A one-minute delay against a 300ms limit must time out.
    r.delay = std::chrono::minutes(1);
    return r;
  });
  auto before = ctx.portal.callTimeout;
  auto r = morvend::callTimeout(ctx, "GET", "/api/slow", std::nullopt, nullptr,
                                std::chrono::milliseconds(300));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().isStatus());
  EXPECT_NE(r.error().text.find("Get \"" + portal.url() + "/api/slow\""), std::string::npos)
      << r.error().text;
  // The limit applies to this one call, so the context's own callTimeout must be unchanged
  // afterwards.
  EXPECT_EQ(ctx.portal.callTimeout, before);
}

}  // namespace

namespace {

using portal_double::RawServer;

TEST_F(ClientTest, TheStatusLineIsTheOneTheServerSent) {
  struct Case {
    std::string statusLine;
    std::string want;
  } cases[] = {
      {"HTTP/1.1 504 Gateway Time-out", "504 Gateway Time-out /api/runs: slow"},
      {"HTTP/1.1 503", "503 Service Unavailable /api/runs: slow"},
  };
  for (const auto& c : cases) {
    // Content-Length 6 covers " slow\n", which is trimmed to "slow" in the message.
    RawServer server(c.statusLine + "\r\nContent-Length: 6\r\nConnection: close\r\n\r\n slow\n");
    ctx.portal.base = server.url();
    auto r = morvend::call(ctx, "GET", "/api/runs", std::nullopt, nullptr);
    ASSERT_FALSE(r);
    // Offset 9 skips "HTTP/1.1 ", leaving the three status digits.
    EXPECT_EQ(r.error().status, std::stoi(c.statusLine.substr(9, 3)));
    EXPECT_EQ(r.error().text, c.want);
  }
  RawServer raw(
      "HTTP/1.1 418 Short And Stout\r\nContent-Length: 4\r\nConnection: close\r\n\r\ntea\n");
  ctx.portal.base = raw.url();
  // callRaw also keeps the server's own phrase, and "tea\n" is trimmed to "tea".
  EXPECT_EQ(morvend::callRaw(ctx, "GET", "/api/x").error().text, "418 Short And Stout /api/x: tea");
}

}  // namespace
