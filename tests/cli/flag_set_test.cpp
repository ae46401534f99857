#include <gtest/gtest.h>

#include "cli/flag_set.hpp"

namespace {

using morvend::Words;

TEST(FlagSet, TellsAbsentFromEmptyAndTakesTheFirstMatch) {
  struct Case {
    Words in;
    std::optional<std::string> value;
    Words rest;
  } cases[] = {
      {{"a", "--runs", "x", "b"}, "x", {"a", "b"}},
      {{"--runs", ""}, "", {}},
      {{"--runs="}, "", {}},
      {{"--runs=a=b", "--runs", "c"}, "a=b", {"--runs", "c"}},
      {{"--runs", "--images"}, "--images", {}},
      {{"x", "--runs"}, std::nullopt, {"x", "--runs"}},
      {{"--runsx=1"}, std::nullopt, {"--runsx=1"}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto [value, rest] = morvend::flagSet(c.in, "--runs");
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(rest, c.rest);
  }
}

}  // namespace
