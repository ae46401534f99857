// The download's loop in-process, with a clock that does not wait: counts of
// fruitless attempts, restarts, the 416 shortcut, digests; and a seeded
// fault-injection run of a few hundred downloads through `runs evidence`.
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "cli/clock.hpp"
#include "double/digest.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"
#include "portal/download.hpp"
#include "runs/cmd_runs.hpp"

using namespace morvend_test;
using portal_double::Json;
using portal_double::ServedFile;

namespace {

// Takes one byte from each draw of the generator. A fixed seed gives the same content on every
// run, so a failure reproduces.
std::string randomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// runs evidence in this process, with the portal double and a clock whose
// pauses take no time.
class DownloadLoop : public PortalTest {
 protected:
  struct Outcome {
    int code;
    std::string out, err;
  };
  // A fresh context is built for each call, with its own captured output, the shared fake clock,
  // this test's portal and the token file, and runsEvidence is then called directly. The clock
  // persists across calls within a test, so tests can measure the time paused.
  Outcome evidence(std::vector<std::string> words) {
    CapturedIo io;
    auto ctx = testContext(io, clock, portal.url(), (tmp / "token").string());
    int code = morvend::runsEvidence(ctx, words);
    return {code, io.out(), io.err()};
  }

  // Its pauses advance now() without sleeping, so dozens of seconds of back-off cost no real time.
  morvend::FakeClock clock;
};

const std::string diskImage = "/api/runs/7/evidence/boot/disk.img";

TEST_F(DownloadLoop, EightEmptyAttemptsInARowFailWithTheLastError) {
  // Every GET answers 503 with no bytes. Eight requests mean seven pauses and seven resume notes,
  // and the eighth fruitless try ends the download with its error.
  portal.on("GET", diskImage, portal_double::text("busy", 503));
  auto start = clock.now();
  auto o = evidence({"7", "boot", "disk.img"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(portal.requests("GET", diskImage).size(), 8u);
  std::string note =
      "morvend: download broke at 0 of ? bytes (503 Service Unavailable): resuming\n";
  std::string all;
  for (int i = 0; i < 7; ++i) all += note;
  EXPECT_EQ(o.err, all +
                       "morvend runs evidence: 8 tries in a row without data (0 of ? bytes): 503 "
                       "Service Unavailable\n");
  // Pauses 1, 2, 4, 8, 10, 10, 10 seconds.
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(45));
  EXPECT_EQ(o.out, "");
}

TEST_F(DownloadLoop, AnAttemptThatBringsBytesResetsTheCountAndThePause) {
  std::mt19937 rng(1);
  std::string content = randomBytes(rng, 1000);
  ServedFile f{content};
  // Six 502s, one byte, then seven more 502s: fifteen requests in all, the last one succeeding.
  // Without the reset, the thirteen fruitless tries would pass eight in a row and fail. The final
  // request resumes at byte 1.
  for (int i = 0; i < 6; ++i) f.faults.push_back({.status = 502});
  f.faults.push_back({.cutAfter = 1});  // one byte: the count starts over
  for (int i = 0; i < 7; ++i) f.faults.push_back({.status = 502});
  portal.serveFile(diskImage, f);
  auto o = evidence({"7", "boot", "disk.img"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out == content);
  auto reqs = portal.requests("GET", diskImage);
  ASSERT_EQ(reqs.size(), 15u);
  EXPECT_EQ(reqs.back().header("Range"), "bytes=1-");
}

TEST_F(DownloadLoop, RestartsOnAWrongOffsetAChangedTagOrAWholeAnswer) {
  std::mt19937 rng(2);
  std::string content = randomBytes(rng, 200000);
  ServedFile f{content};
  // Request 1 is cut at 70000. Request 2 resumes there but is answered from byte 5, so the
  // download restarts. Request 3 starts from nothing and is cut at 90000. Request 4 resumes at
  // 90000, gets the whole file as a 200 and finishes.
  f.faults.push_back({.cutAfter = 70000});
  f.faults.push_back({.cutAfter = 100000 - 70000, .wrongOffset = 5});  // 206 from byte 5: restart
  f.faults.push_back({.cutAfter = 90000});
  f.faults.push_back({.ignoreRange = true});  // 200 to a resumed request: start over in place
  portal.serveFile(diskImage, f);
  auto o = evidence({"7", "boot", "disk.img"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out == content);
  auto reqs = portal.requests("GET", diskImage);
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].header("Range"), "bytes=70000-");
  EXPECT_EQ(reqs[2].header("Range"), "");  // the restart went out at once, from nothing
  EXPECT_EQ(reqs[3].header("Range"), "bytes=90000-");
}

TEST_F(DownloadLoop, TheRestartsInARowAreCounted) {
  // Every answer is a 206 covering bytes 5 to 9 of a 10-byte file, never the offset asked for.
  // Each try therefore restarts, and eight in a row give up.
  auto elsewhere = portal_double::text("fghij", 206, "application/octet-stream");
  elsewhere.headers = {{"Content-Range", "bytes 5-9/10"}};
  portal.on("GET", diskImage, elsewhere);
  auto start = clock.now();
  auto o = evidence({"7", "boot", "disk.img"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "morvend runs evidence: 8 tries in a row could not resume\n");
  EXPECT_EQ(portal.requests("GET", diskImage).size(), 8u);
  EXPECT_EQ(clock.now(), start);  // restarts go out at once
}

TEST_F(DownloadLoop, A416ThatMatchesFinishesWithoutABody) {
  std::mt19937 rng(4);
  std::string content = randomBytes(rng, 3000);
  auto first = portal_double::text(content, 200, "application/octet-stream");
  first.headers = {{"ETag", "\"e\""},
                   {"X-Morvend-SHA256", portal_double::sha256Hex(content.substr(0, 3000))}};
  first.cutAfter = 3000;  // every byte, then the line drops before the answer is closed off
  first.chunk = 1000;
  portal.on("GET", diskImage, first);
  auto done = portal_double::text("", 416);
  done.headers = {{"Content-Range", "bytes */3000"}};
  portal.on("GET", diskImage, done);
  auto o = evidence({"7", "boot", "disk.img"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out == content);
}

TEST_F(DownloadLoop, DigestChecks) {
  std::mt19937 rng(5);
  std::string content = randomBytes(rng, 4000);
  // The portal's digest is sent in upper case and must still verify. The answer for none carries
  // no digest header at all.
  std::string upper = portal_double::sha256Hex(content);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto withUpper = portal_double::text(content, 200, "application/octet-stream");
  withUpper.headers = {{"X-Morvend-SHA256", upper}};
  portal.on("GET", "/api/runs/7/evidence/boot/upper", withUpper);
  portal.on("GET", "/api/runs/7/evidence/boot/none",
            portal_double::text(content, 200, "application/octet-stream"));
  auto dest = tmp / "x";
  for (std::string name : {"upper", "none"}) {
    // Both names write to the same destination, so the second run replaces the first copy. The
    // note is prefixed with the destination's file name.
    auto o = evidence({"7", "boot", name, "-o", dest.string()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err,
              "x: 4000 bytes in 0s, sha256 " + portal_double::sha256Hex(content) + " (verified)\n");
    EXPECT_TRUE(readFile(dest) == content);
  }
}

TEST_F(DownloadLoop, ContentRangeForms) {
  struct Case {
    std::string header;
    bool ok;
    int64_t start, size;
  } cases[] = {
      {"bytes 0-99/1000", true, 0, 1000}, {"bytes 500-/1000", true, 500, 1000},
      {"bytes */1000", true, 0, 1000},    {"bytes 0-99/*", false, 0, 0},
      {"bits 0-99/1000", false, 0, 0},    {"bytes 0-99", false, 0, 0},
      {"bytes x-99/10", false, 0, 0},     {"bytes 7/10", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = morvend::contentRange(c.header);
    EXPECT_EQ(r.has_value(), c.ok) << c.header;
    if (r && c.ok) {
      EXPECT_EQ(r->start, c.start) << c.header;
      EXPECT_EQ(r->size, c.size) << c.header;
    }
  }
}

// Every trial ends with the exact bytes at the destination, or a clean
// failure: no .part file, and the destination as it was before.
TEST_F(DownloadLoop, SeededFaultInjection) {
  std::mt19937 rng(20261216);
  int succeeded = 0, failed = 0, stalls = 0;
  const int trials = 300;
  for (int t = 0; t < trials; ++t) {
    // 1 + rng() % 300000 gives 1 to 300000 bytes, so the content is never empty and the % size
    // draws below never divide by zero.
    std::string content = randomBytes(rng, 1 + rng() % 300000);
    ServedFile f{content};
    f.etag = fmt::format("\"t{}\"", t);
    bool badDigest = rng() % 16 == 0;
    // A digest of all f's, which the random content is not expected to match, so such a trial must
    // fail.
    if (badDigest) f.sha256 = std::string(64, 'f');
    // rng() % 11 gives 0 to 10 faults, queued in the order they are drawn.
    int faults = static_cast<int>(rng() % 11);
    int corrupt = 0;
    for (int i = 0; i < faults; ++i) {
      ServedFile::Fault x;
      long long size = static_cast<long long>(content.size());
      switch (rng() % 7) {
        case 0:
          x.cutAfter = static_cast<long long>(rng() % size);
          break;
        case 1:
          x.status = std::array{500, 502, 503, 429}[rng() % 4];
          break;
        case 2:
          x.ignoreRange = true;
          x.cutAfter = rng() % 2 ? static_cast<long long>(rng() % size) : -1;
          break;
        case 3:
          // A new ETag on this answer, mid-download. The loop treats this as grounds to restart.
          x.etag = fmt::format("\"t{}-{}\"", t, i);
          x.cutAfter = static_cast<long long>(rng() % size);
          break;
        case 4:
          x.wrongOffset = static_cast<long long>(rng() % size);
          break;
        case 5:
          x.corrupt = true;
          ++corrupt;
          break;
        case 6:
          x.cutAfter = static_cast<long long>(rng() % size);
          // Only the first four stall faults across all trials get a 2.5 s stall, longer than the
          // one-second --stall given below. This keeps the total waiting bounded.
          if (stalls < 4) {
            ++stalls;
            x.stall = std::chrono::milliseconds(2500);
          }
          break;
      }
      f.faults.push_back(x);
    }
    std::string name = fmt::format("f{}", t);
    portal.serveFile("/api/runs/7/evidence/boot/" + name, f);
    auto dest = tmp / name;
    // A third of the destinations already exist. A failed trial must leave them holding "before".
    bool existed = rng() % 3 == 0;
    if (existed) tmp.write(name, "before");
    auto o = evidence({"7", "boot", name, "-o", dest.string(), "--stall", "1"});
    SCOPED_TRACE(
        fmt::format("trial {}: {} faults, bad digest {}: {}", t, faults, badDigest, o.err));
    // No .part file may remain, whether the trial succeeded or failed.
    EXPECT_FALSE(std::filesystem::exists(tmp / (name + ".part")));
    if (o.code == 0) {
      ++succeeded;
      EXPECT_FALSE(badDigest);
      EXPECT_TRUE(readFile(dest) == content);
    } else {
      ++failed;
      EXPECT_EQ(o.code, 1);
      EXPECT_TRUE(o.err.find("morvend runs evidence: ") != std::string::npos);
      if (existed) {
        EXPECT_EQ(readFile(dest), "before");
      } else {
        EXPECT_FALSE(std::filesystem::exists(dest));
      }
      // Fewer than eight faults, fewer than three corruptions and a true
      // digest always get through.
      EXPECT_TRUE(badDigest || faults >= 8 || corrupt >= 3);
    }
    EXPECT_EQ(o.out, "");
  }
  // Both outcomes must be common enough that each path is exercised across the 300 trials.
  EXPECT_GT(succeeded, trials / 2);
  EXPECT_GT(failed, 10);
}

}  // namespace
