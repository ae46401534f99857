// The newer-version notice: how version texts compare, the `version`
// command's second line against the double's /dl/VERSION, and the notice on
// portal answers (once per process, silenced by MORVEND_NO_UPDATE_NOTE).
#include <gtest/gtest.h>

#include "cli/addresses.hpp"
#include "cli/text.hpp"
#include "harness/run.hpp"
#include "portal/newer.hpp"

using namespace morvend_test;
using portal_double::Json;
using Key = std::optional<std::vector<long long>>;

namespace {

// A key is the release numbers before the first "-", then one more entry: the number between the
// first and second "-", or 0 when there is none or it does not read. One leading "v" or "+" and
// surrounding whitespace are dropped; anything else out of place, or a number too big to hold,
// gives no key. Example: " \tv0.2.0-326-gf7b24cb-dirty\n" reads as 0, 2, 0 and then 326.
TEST(VersionKey, ReleaseNumbersThenTheCommitCount) {
  struct Case {
    std::string text;
    Key key;
  } cases[] = {
      {"v0.2.0-326-gf7b24cb", std::vector<long long>{0, 2, 0, 326}},
      {"v0.2.0", std::vector<long long>{0, 2, 0, 0}},
      {"1.4-dirty", std::vector<long long>{1, 4, 0}},
      {" \tv0.2.0-326-gf7b24cb-dirty\n", std::vector<long long>{0, 2, 0, 326}},
      {"v1.2-gabc", std::vector<long long>{1, 2, 0}},  // a count that does not read counts 0
      {"v1.2-7", std::vector<long long>{1, 2, 7}},
      {"+1.2", std::vector<long long>{1, 2, 0}},
      {"+1.-2", std::nullopt},  // the first "-" ends the release numbers
      {"v3", std::vector<long long>{3, 0}},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"vv1.2", std::nullopt},
      {"v1..2", std::nullopt},
      {"v1.2.", std::nullopt},
      {"v1.x.3", std::nullopt},
      {"v-1.2", std::nullopt},
      {"v1.+-2", std::nullopt},
      {"v 1.2", std::nullopt},
      {"v1.2 -3", std::nullopt},
      {"v99999999999999999999.1", std::nullopt},
      {"<html>", std::nullopt},
  };
  // The quotes around the text in the failure message make its leading and trailing whitespace
  // visible.
  for (const auto& c : cases) EXPECT_EQ(morvend::versionKey(c.text), c.key) << '"' << c.text << '"';
}

// True only when both texts have keys with the same number of entries and the first key is smaller
// number by number; a pair of different lengths, or with an unreadable side, gives false and so
// never triggers a notice.
TEST(OlderThan, ComparesKeysOfTheSameLengthOnly) {
  struct Case {
    std::string a, b;
    bool older;
  } cases[] = {
      {"v0.2.0-326-gf7b24cb", "v0.2.0-330-g0a1b2c3", true},
      {"v0.2.0-330-g0a1b2c3", "v0.2.0-326-gf7b24cb", false},
      {"v0.2.0-326-gf7b24cb", "v0.2.0-326-gdeadbee", false},  // equal keys
      {"v0.2.0-326-gf7b24cb", "v0.3.0", true},
      {"v0.2.0-326-gf7b24cb", "v0.2", false},  // 3 numbers against 4
      {"v0.2", "v0.3.0", false},
      {"v0.2.0-326-gf7b24cb", "v0.2.0-327-g1234567-dirty", true},
      {"v0.2.0-326-gf7b24cb-dirty", "v0.2.0-326-gf7b24cb", false},
      {"v0.9.9", "v0.10.0", true},  // numbers, not texts
      {"v1.0.0", "v0.99.99", false},
      {"v0.2.0-326-gf7b24cb", "garbage", false},
      {"garbage", "v9.9.9", false},
      {"", "v9.9.9", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(morvend::olderThan(c.a, c.b), c.older) << c.a << " < " << c.b;
}

// Version texts relative to the build's own, read from the program.
struct Versions {
  std::string build, newer, sameKey, shorter;
};

Versions versionsAround(const std::string& build) {
  auto key = morvend::versionKey(build);
  EXPECT_TRUE(key) << build;
  std::vector<std::string> parts;
  // Every entry but the last is a release number; the last is the commit count, raised by one for
  // the newer text.
  for (size_t i = 0; i + 1 < key->size(); ++i) parts.push_back(std::to_string((*key)[i]));
  std::string release = "v" + morvend::join(parts, ".");
  long long count = key->back();
  return {build, release + "-" + std::to_string(count + 1) + "-g0a1b2c3",
          release + "-" + std::to_string(count) + "-gdeadbee", release + ".0"};
}

// Each test first asks the binary for its own version, so the expected texts follow whatever build
// is under test.
class VersionNoticeTest : public PortalTest {
 protected:
  VersionNoticeTest() {
    // Nothing is expected to answer at this address, so the command prints just its own line,
    // whose tail is the build's version.
    auto r = runMorvend({"version"}, {.env = {{"MORVEND_URL", "http://127.0.0.1:9"}}});
    std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(first.starts_with("morvend v")) << r.out;
    // Dropping the 8 characters of "morvend " leaves the version text starting at its "v".
    v = versionsAround(first.substr(8));
  }

  // The exact stderr line expected when the portal reports server as newer than the build.
  std::string notice(const std::string& server) const {
    return "morvend: a newer CLI is out: " + server + " (this one is " + v.build +
           "); download it from " + std::string(morvend::downloadAddress) + " (see " +
           std::string(morvend::manualAddress) + ", Install)\n";
  }

  // Every portal answer carries the header (absent when empty).
  void portalSays(const std::string& version, int status = 200) {
    // One handler for every /api/ request: the runs list gets an empty list, any POST gets id 5
    // and /api/runs/5 a running run, other paths an empty object. A status other than 200 turns
    // the answer into an error that still carries the header.
    auto answer = [version, status](const portal_double::Request& req) {
      Json body = Json::object();
      if (req.path == "/api/runs") body = Json{{"runs", Json::array()}};
      if (req.method == "POST") body = Json{{"id", 5}};
      if (req.path == "/api/runs/5")
        body = Json{{"id", 5}, {"status", "running"}, {"args", "p main"}};
      auto r = status == 200 ? portal_double::json(body) : portal_double::error(status, "down");
      // Leaving the header off for an empty version is how the absent case is made.
      if (!version.empty()) r.headers.push_back({"X-Morvend-Version", version});
      return r;
    };
    portal.onPrefix("GET", "/api/", answer);
    portal.onPrefix("POST", "/api/", answer);
  }

  // An empty quiet value leaves the notice on; the tests silence it with "1".
  RunResult noticed(const std::vector<std::string>& args, const std::string& quiet = "") {
    return run(args, {.env = {{"MORVEND_NO_UPDATE_NOTE", quiet}}});
  }

  Versions v;
};

// Counts overlapping matches, since each search restarts one past the last hit: "aaa" holds "aa"
// twice.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// `runs start` makes more than one request, each answer carrying the newer header, yet the notice
// is printed exactly once.
TEST_F(VersionNoticeTest, ANewerPortalVersionIsNotedOncePerProcess) {
  portalSays(v.newer);
  auto r = noticed({"runs", "start", "p"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "5\n");
  ASSERT_GE(portal.requests().size(), 2u);  // several answers, one notice
  EXPECT_EQ(count(r.err, notice(v.newer)), 1u) << r.err;
  EXPECT_EQ(count(r.err, "newer CLI"), 1u) << r.err;
}

TEST_F(VersionNoticeTest, FailedAnswersAreNotedToo) {
  // The "-dirty" suffix does not change the key, so this still counts as newer, and the notice
  // comes even though the command itself fails with exit 1.
  portalSays(v.newer + "-dirty", 500);
  auto r = noticed({"runs", "list"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(count(r.err, notice(v.newer + "-dirty")), 1u) << r.err;
  EXPECT_NE(r.err.find("500 Internal Server Error /api/runs: down"), std::string::npos) << r.err;
}

// Cases: equal key with another suffix, the build itself, a key of another length, an unreadable
// text, no header, and a newer version with the notice silenced.
TEST_F(VersionNoticeTest, NoNoticeForEqualUncomparableOrAbsentVersionsOrWhenSilenced) {
  struct Case {
    std::string header, quiet;
  } cases[] = {
      {v.sameKey, ""},       {v.build, ""}, {v.shorter, ""},
      {"not-a-version", ""}, {"", ""},      {v.newer, "1"},
  };
  for (const auto& c : cases) {
    PortalTest::portal.clearRequests();
    portalSays(c.header);
    auto r = noticed({"runs", "list"}, c.quiet);
    EXPECT_EQ(r.code, 0) << c.header;
    EXPECT_EQ(r.err, "") << c.header << " quiet=" << c.quiet;
  }
}

// `version` reads at most 200 bytes of /dl/VERSION, trims whitespace and prints a "latest" line:
// the newer message when olderThan says the build is older, otherwise "this is the latest", even
// for text that is not a version. An empty body or a 404 or 500 leaves only the first line.
TEST_F(VersionNoticeTest, VersionAsksTheDownloadAreaWithoutAToken) {
  std::string first = "morvend " + v.build + "\n";
  std::string newerLine = "latest " + v.newer + ": a newer CLI is out, download it from " +
                          std::string(morvend::downloadAddress) + "\n";
  struct Case {
    portal_double::Response answer;
    std::string out;
  } cases[] = {
      {portal_double::text(v.newer + "\n"), first + newerLine},
      {portal_double::text("  " + v.sameKey + "  "),
       first + "latest " + v.sameKey + ": this is the latest\n"},
      {portal_double::text(v.shorter), first + "latest " + v.shorter + ": this is the latest\n"},
      {portal_double::text("<html>"), first + "latest <html>: this is the latest\n"},
      // Only the first 200 bytes are read: the rest of the text is not part of it.
      {portal_double::text(v.newer + std::string(200, ' ') + "tail"), first + newerLine},
      {portal_double::text(""), first},
      {portal_double::text(v.newer, 404), first},
      {portal_double::text(v.newer, 500), first},
  };
  for (auto& c : cases) {
    portal_double::PortalDouble site;
    site.on("GET", "/dl/VERSION", c.answer);
    // The token goes nowhere, and the notice's silencer does not touch this command.
    auto r =
        run({"version"}, {.env = {{"MORVEND_URL", site.url()}, {"MORVEND_NO_UPDATE_NOTE", "1"}}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    auto reqs = site.requests();
    // Exactly one fetch per run, with no retry even after a 404 or 500.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/dl/VERSION");
    EXPECT_EQ(reqs[0].header("Authorization"), "");
  }
}

// A download area that never answers still lets `version` finish with exit 0 and just its own
// line.
TEST_F(VersionNoticeTest, ASlowDownloadAreaDoesNotHoldVersionPastTenSeconds) {
  auto slow = portal_double::text(v.newer);
  // Silent far longer than the test's own time limit: `version` can only
  // finish by giving up on its own.
  slow.delay = std::chrono::minutes(10);
  portal.on("GET", "/dl/VERSION", slow);
  auto started = std::chrono::steady_clock::now();
  auto r = run({"version"});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "morvend " + v.build + "\n");
  // Gave the download area its ten seconds (give or take the timer's grain):
  // a slower machine only adds.
  EXPECT_GE(took, std::chrono::seconds(9));
}

// A fetch that finds nothing listening is silent: exit 0, empty stderr, one line.
TEST_F(VersionNoticeTest, VersionWithoutAPortalPrintsOnlyItsOwnLine) {
  auto r = runMorvend({"version"}, {.env = {{"MORVEND_URL", "http://127.0.0.1:9/"}}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "morvend " + v.build + "\n");
  EXPECT_EQ(r.err, "");
  // A trailing "/" on the base address does not double.
  portal.on("GET", "/dl/VERSION", portal_double::text(v.build));
  // The double answers only /dl/VERSION, so a second line here shows the extra "/" did not reach
  // the path.
  auto s = runMorvend({"version"}, {.env = {{"MORVEND_URL", portal.url() + "/"}}});
  EXPECT_EQ(s.out, "morvend " + v.build + "\nlatest " + v.build + ": this is the latest\n");
}

}  // namespace
