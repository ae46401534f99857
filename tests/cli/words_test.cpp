/*
 * Checks the command-line word helpers: hasFlag strips every copy of a flag, flag reads a value in
 * either the two-word or the joined form, flagValue reads only the two-word form, and holdArg
 * turns a duration into whole minutes or one fixed error.
 */
#include <gtest/gtest.h>

#include "cli/words.hpp"

using morvend::Words;

TEST(Words, HasFlagRemovesEveryCopy) {
  auto [found, rest] = morvend::hasFlag({"a", "--json", "b", "--json"}, "--json");
  EXPECT_TRUE(found);
  EXPECT_EQ(rest, (Words{"a", "b"}));
  auto [found2, rest2] = morvend::hasFlag({"a"}, "--json");
  EXPECT_FALSE(found2);
  EXPECT_EQ(rest2, Words{"a"});
}

// Traced cases: a trailing --only with nothing after it stays in rest with an empty value, --only=
// is consumed with an empty value, and --onlyx=1 is not taken as the flag.
TEST(Words, FlagTakesTheFirstUsableForm) {
  struct Case {
    Words in;
    std::string value;
    Words rest;
  } cases[] = {
      {{"--only", "a", "--only=b"}, "a", {"--only=b"}},
      {{"x", "--only"}, "", {"x", "--only"}},
      {{"--only=", "x"}, "", {"x"}},
      {{"--only=a=b"}, "a=b", {}},
      {{"--only", "--json"}, "--json", {}},
      {{"--onlyx=1"}, "", {"--onlyx=1"}},
  };
  for (const auto& c : cases) {
    auto [value, rest] = morvend::flag(c.in, "--only");
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(Words, FlagValueKnowsOnlyTheTwoWordForm) {
  auto [v1, r1] = morvend::flagValue({"--org"}, "--org");
  EXPECT_EQ(v1, "");
  EXPECT_EQ(r1, Words{"--org"});
  auto [v2, r2] = morvend::flagValue({"--org=x"}, "--org");
  EXPECT_EQ(v2, "");
  EXPECT_EQ(r2, Words{"--org=x"});
  auto [v3, r3] = morvend::flagValue({"p", "--org", "o", "q"}, "--org");
  EXPECT_EQ(v3, "o");
  EXPECT_EQ(r3, (Words{"p", "q"}));
}

// Per the table, an empty string gives 0, 90s gives 1, and 59s, compound or negative durations are
// errors.
TEST(Words, HoldArgAcceptsOneMinuteToTwoHours) {
  struct Case {
    std::string in;
    int minutes;  // -1: error
  } cases[] = {{"", 0},     {"30m", 30},  {"2h", 120},  {"90s", 1}, {"1m", 1},
               {"59s", -1}, {"2h1m", -1}, {"soon", -1}, {"-5m", -1}};
  for (const auto& c : cases) {
    auto r = morvend::holdArg(c.in);
    if (c.minutes < 0) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().text, "--hold: a duration from 1m to 2h (e.g. 30m)");
    } else {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.minutes) << c.in;
    }
  }
}
