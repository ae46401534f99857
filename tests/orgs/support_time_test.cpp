// Whether a standing support grant still holds is decided by the clock's
// date, so the fake clock puts "now" on either side of the grant's end.
#include <gtest/gtest.h>

#include <chrono>

#include "cli/clock.hpp"
#include "cli/output.hpp"
#include "orgs/api_org.hpp"

namespace {

// Turns an RFC 3339 time into a clock reading. An unparsable string fails the test and falls back
// to the epoch.
std::chrono::system_clock::time_point at(std::string_view rfc3339) {
  auto secs = morvend::parseRFC3339(rfc3339);
  EXPECT_TRUE(secs) << rfc3339;
  return std::chrono::system_clock::time_point(std::chrono::seconds(secs.value_or(0)));
}

// The end is exclusive: at 14:04:59 the grant holds, and from 14:05:00 exactly it reads as by
// grant. The expected text is built with shortTime so it follows that format.
TEST(SupportGrant, HoldsUntilItsEndAndNotAfter) {
  morvend::apiOrg org;
  org.support_access = "grant";
  org.support_until = "2026-03-01T14:05:00Z";
  const std::string until =
      "every run until " + morvend::shortTime(*org.support_until) + ", then by grant";
  const std::string byGrant = "by grant (members grant a run on its page)";
  const struct {
    const char* now;
    std::string want;
  } cases[] = {
      {"2026-02-01T00:00:00Z", until},
      {"2026-03-01T14:04:59Z", until},
      {"2026-03-01T14:05:00Z", byGrant},
      {"2027-01-01T00:00:00Z", byGrant},
  };
  for (const auto& c : cases) {
    morvend::FakeClock clock;
    clock.setWall(at(c.now));
    EXPECT_EQ(morvend::support(clock, org), c.want) << c.now;
  }
}

// FakeClock's sleep moves its wall time: 14:04 plus one minute reaches the end itself, which
// already reads as by grant. No access mode is set here, and the date alone still gives the
// every-run text.
TEST(SupportGrant, TheWallTimeMovesOnWithTheClocksSleeps) {
  morvend::apiOrg org;
  org.support_until = "2026-03-01T14:05:00Z";
  morvend::FakeClock clock;
  clock.setWall(at("2026-03-01T14:04:00Z"));
  EXPECT_TRUE(morvend::support(clock, org).starts_with("every run until "));
  clock.sleep(std::chrono::minutes(1));
  EXPECT_EQ(clock.wallNow(), at("2026-03-01T14:05:00Z"));
  EXPECT_EQ(morvend::support(clock, org), "by grant (members grant a run on its page)");
}

// always wins even with an end date six years before the clock's now.
TEST(SupportGrant, StandingAccessIgnoresTheDate) {
  morvend::apiOrg org;
  org.support_access = "always";
  org.support_until = "2020-01-01T00:00:00Z";
  morvend::FakeClock clock;
  clock.setWall(at("2026-01-01T00:00:00Z"));
  EXPECT_EQ(morvend::support(clock, org), "always (morvend's support reads every run)");
}

}  // namespace
