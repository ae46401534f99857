// The lexical path rules that both cache directions rely on.
#include <gtest/gtest.h>

#include "cli/clean_path.hpp"
#include "runner/cache_entry.hpp"

namespace {

TEST(CleanPath, FoldsNamesAndKeepsOnlyLeadingClimbs) {
  struct Case {
    const char* in;
    const char* clean;
    bool inside;
  } cases[] = {
      {"", ".", true},
      {"./", ".", true},
      {"a//b/./c/", "a/b/c", true},
      {"a/../b", "b", true},
      {"a/../..", "..", false},
      {"../x", "../x", false},
      {"a/../../x", "../x", false},
      {"..dots/x", "..dots/x", true},
      {"x/..", ".", true},
      {"/etc", "/etc", false},
      {"/../a", "/a", false},
      {"a/b/../../..c", "..c", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(morvend::cleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(morvend::staysInside(c.in), c.inside) << c.in;
  }
}

TEST(PickNewest, LaterTimeWinsAndTheFirstOfEqualTimes) {
  using morvend::cacheEntry;
  std::vector<cacheEntry> entries = {
      {"deps-a", "2026-03-01T10:00:00Z"},
      {"deps-b", "2026-03-01T11:00:00+02:00"},  // 09:00 UTC: older than deps-a
      {"deps-c", "2026-03-01T10:00:00.25Z"},
      {"deps-d", "2026-03-01T10:00:00.250Z"},
      {"k", "2030-01-01T00:00:00Z"},
      {"other", "2031-01-01T00:00:00Z"},
  };
  EXPECT_EQ(morvend::pickNewest(entries, "deps-", "k"), "deps-c");
  EXPECT_EQ(morvend::pickNewest(entries, "", "k"), "other");
  EXPECT_EQ(morvend::pickNewest(entries, "k", "k"), "");
  EXPECT_EQ(morvend::pickNewest({}, "deps-", "k"), "");
}

}  // namespace
