/*
 * Checks the text forms the program shares: reading and printing durations in hour-minute-second
 * notation over the whole nanosecond range, quoting strings and printing floats in the forms
 * shown, escaping URL paths and queries, and the size, dash and local-time helpers of the output
 * code. The expected error texts are fixed strings, matched word for word.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cli/duration.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"

using namespace std::chrono;

TEST(Duration, ParsesTheNotation) {
  // A fraction applies to its unit (1.5h is 90 minutes, .5s is 500 ms), units chain as in 1h2m3s =
  // 3600 + 120 + 3 = 3723 s, a lone 0 needs no unit, and a leading minus negates the whole.
  struct Case {
    std::string in;
    nanoseconds d;
  } cases[] = {
      {"30m", minutes(30)},         {"1h30m", minutes(90)},    {"90s", seconds(90)},
      {"1.5h", minutes(90)},        {"0", nanoseconds(0)},     {"-2s", seconds(-2)},
      {"300ms", milliseconds(300)}, {"1h2m3s", seconds(3723)}, {".5s", milliseconds(500)},
      {"2us", microseconds(2)},
  };
  for (const auto& c : cases) {
    auto r = morvend::parseDuration(c.in);
    ASSERT_TRUE(r) << c.in;
    EXPECT_EQ(*r, c.d) << c.in;
  }
}

TEST(Duration, RefusesWithTheRuntimeTexts) {
  // The empty string, a number without a unit and an unknown unit each get their own message,
  // quoting the input.
  EXPECT_EQ(morvend::parseDuration("").error().text, "time: invalid duration \"\"");
  EXPECT_EQ(morvend::parseDuration("5").error().text, "time: missing unit in duration \"5\"");
  EXPECT_EQ(morvend::parseDuration("5x").error().text,
            "time: unknown unit \"x\" in duration \"5x\"");
  // A unit without a number and a bare point are refused as well.
  EXPECT_FALSE(morvend::parseDuration("m"));
  EXPECT_FALSE(morvend::parseDuration("."));
}

TEST(Duration, PrintsHoursMinutesSeconds) {
  // Whole minutes and hours still print their zero parts; under a second the output switches to
  // ms, and 1500 ms reads 1.5s.
  EXPECT_EQ(morvend::formatDuration(minutes(10)), "10m0s");
  EXPECT_EQ(morvend::formatDuration(seconds(3723)), "1h2m3s");
  EXPECT_EQ(morvend::formatDuration(seconds(45)), "45s");
  EXPECT_EQ(morvend::formatDuration(nanoseconds(0)), "0s");
  EXPECT_EQ(morvend::formatDuration(hours(1)), "1h0m0s");
  EXPECT_EQ(morvend::formatDuration(milliseconds(1500)), "1.5s");
  EXPECT_EQ(morvend::formatDuration(milliseconds(300)), "300ms");
  EXPECT_EQ(morvend::formatDuration(seconds(-90)), "-1m30s");
}

// The clock counts nanoseconds in 63 bits: both ends of that range read and
// print, one nanosecond beyond it is refused, and no step on the way may
// overflow (the sanitizer build traps a signed one).
TEST(Duration, TheWholeRangeAndNothingBeyond) {
  // nanoseconds::max is 9223372036854775807 ns, that is 9223372036 s and .854775807 s; 2562047 h
  // is 9223369200 s, plus 47 m and 16 s gives 9223372036.
  const std::string most = "2562047h47m16.854775807s";
  const std::string least = "-2562047h47m16.854775808s";
  EXPECT_EQ(morvend::parseDuration(most).value(), nanoseconds::max());
  // min is one nanosecond further from zero than max, hence .854775808.
  EXPECT_EQ(morvend::parseDuration(least).value(), nanoseconds::min());
  EXPECT_EQ(morvend::formatDuration(nanoseconds::max()), most);
  EXPECT_EQ(morvend::formatDuration(nanoseconds::min()), least);
  // Each bad input is one nanosecond past an end, two terms each in range whose sum overflows, or
  // a count too large for its unit alone.
  for (const std::string bad : {"2562047h47m16.854775808s", "-2562047h47m16.854775809s",
                                "2562047h47m16.854775808s2562047h47m16.854775808s",
                                "-2562047h47m16.854775808s2562047h47m16.854775808s",
                                "9223372036.854775808s9223372036.854775808s",
                                "9223372036854775808ns", "99999999999999999999h"}) {
    auto r = morvend::parseDuration(bad);
    // The streamed message is built only when the expectation fails, that is when r holds a value,
    // so r->count() is read only then.
    EXPECT_FALSE(r) << bad << " read as " << r->count();
    if (!r) {
      // Every overflow reports an invalid duration, not a unit error.
      EXPECT_EQ(r.error().text, "time: invalid duration \"" + bad + "\"");
    }
  }
}

// Seconds from the portal (a run idle for ages) can lie beyond what the
// nanosecond clock holds; they print all the same, never wrapped around.
TEST(Duration, SecondsBeyondTheClocksRangePrint) {
  // 10000000000 s is 2777777 h with 2800 s left, 46m40s; INT64_MAX s is 2562047788015215 h with
  // 1807 s left, 30m7s; INT64_MIN is one second more.
  struct Case {
    int64_t seconds;
    std::string text;
  } cases[] = {
      {0, "0s"},
      {-90, "-1m30s"},
      {3723, "1h2m3s"},
      {10000000000, "2777777h46m40s"},
      {INT64_MAX, "2562047788015215h30m7s"},
      {INT64_MIN, "-2562047788015215h30m8s"},
  };
  for (const auto& c : cases) EXPECT_EQ(morvend::formatSeconds(c.seconds), c.text) << c.seconds;
}

TEST(GoForms, QuoteEscapesLikeTheRuntime) {
  EXPECT_EQ(morvend::goQuote("Runs"), "\"Runs\"");
  EXPECT_EQ(morvend::goQuote("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(morvend::goQuote("\x01\x7f"), "\"\\x01\\x7f\"");
  EXPECT_EQ(morvend::goQuote("\xff"), "\"\\xff\"");
  EXPECT_EQ(morvend::goQuote("gr\xc3\xbc\xc3\x9f"), "\"gr\xc3\xbc\xc3\x9f\"");
  EXPECT_EQ(morvend::goQuote("\xc2\xa0"), "\"\\u00a0\"");
}

// Values from 0.0001 up to below 1e6 print plainly and the rest take an exponent of at least two
// digits; the digits are the fewest that read back the same double, so 0.1 + 0.2 shows seventeen.
TEST(GoForms, ShortestG) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{1.5, "1.5"},       {100000, "100000"},
               {1e6, "1e+06"},     {1234567, "1.234567e+06"},
               {0.0001, "0.0001"}, {0.00001, "1e-05"},
               {0, "0"},           {-2.25, "-2.25"},
               {12.0, "12"},       {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(morvend::goG(c.v), c.want) << c.v;
}

// JSON floats print plainly from 1e-6 up to below 1e21 and take an exponent outside that, without
// a leading zero in it: 1e-7; negative zero keeps its sign.
TEST(GoForms, JsonFloats) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{1.0, "1"},           {1e20, "100000000000000000000"},
               {1e21, "1e+21"},      {1e-7, "1e-7"},
               {1.5e-5, "0.000015"}, {-0.0, "-0"},
               {3.25, "3.25"}};
  for (const auto& c : cases) EXPECT_EQ(morvend::goJsonFloat(c.v), c.want) << c.v;
}

TEST(Escape, PathAndQuery) {
  // Path escaping keeps $&+:=@~ but escapes space, slash and question mark; query escaping turns
  // space into + and escapes &, =, / and each byte of é.
  EXPECT_EQ(morvend::pathEscape("a b/c?d$&+:=@~"), "a%20b%2Fc%3Fd$&+:=@~");
  EXPECT_EQ(morvend::queryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  // encodeQuery sorts keys bytewise, so C comes before a and q.
  EXPECT_EQ(morvend::encodeQuery({{"q", "x y"}, {"C", "2"}, {"a", "1"}}), "C=2&a=1&q=x+y");
}

TEST(Output, SizeSteps) {
  // Under 1024 bytes sizes count in B; up to 1048575 in whole KB, so 1023 KB; from 1048576 in MB
  // with one decimal; gb(1536) gives 1.5, a division by 1024.
  EXPECT_EQ(morvend::size(1023), "1023 B");
  EXPECT_EQ(morvend::size(1024), "1 KB");
  EXPECT_EQ(morvend::size(1048575), "1023 KB");
  EXPECT_EQ(morvend::size(1048576), "1.0 MB");
  EXPECT_EQ(morvend::orDash(""), "-");
  EXPECT_EQ(morvend::orDash("x"), "x");
  EXPECT_DOUBLE_EQ(morvend::gb(1536), 1.5);
}

TEST(Output, ShortTimeInTheLocalZone) {
  // TZ is fixed to UTC so the local zone, and with it the expected times, is the same on every
  // machine.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(morvend::shortTime("2026-03-01T14:05:59Z"), "2026-03-01 14:05");
  // The offset is applied (14:05 at +02:00 is 12:05 UTC), and seconds and fractions are dropped.
  EXPECT_EQ(morvend::shortTime("2026-03-01T14:05:00.123456+02:00"), "2026-03-01 12:05");
  // Text that does not convert comes back unchanged, including dates that do not exist, February
  // 29 of 2026 and April 31; 2028 is a leap year, so its February 29 converts.
  EXPECT_EQ(morvend::shortTime("yesterday"), "yesterday");
  EXPECT_EQ(morvend::shortTime(""), "");
  EXPECT_EQ(morvend::shortTime("2026-02-29T10:00:00Z"), "2026-02-29T10:00:00Z");
  EXPECT_EQ(morvend::shortTime("2026-04-31T10:00:00Z"), "2026-04-31T10:00:00Z");
  EXPECT_EQ(morvend::shortTime("2028-02-29T10:00:00Z"), "2028-02-29 10:00");
  // 23:30 at -01:00 is 00:30 UTC on the next day.
  EXPECT_EQ(morvend::shortDate("2026-03-01T23:30:00-01:00"), "2026-03-02");
}
