#include "runner/cache_entry.hpp"

#include <optional>
#include <utility>

#include "cli/output.hpp"

namespace morvend {

namespace {

// Seconds and nanoseconds of an RFC 3339 time, so that fractions count.
std::optional<std::pair<int64_t, int64_t>> instant(std::string_view text) {
  auto secs = parseRFC3339(text);
  if (!secs) return std::nullopt;
  int64_t nanos = 0;
  if (text.size() > 19 && text[19] == '.') {
    int64_t scale = 100000000;
    for (size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      nanos += (text[i] - '0') * scale;
    }
  }
  return std::pair{*secs, nanos};
}

}  // namespace

std::string pickNewest(const std::vector<cacheEntry>& entries, const std::string& prefix,
                       const std::string& key) {
  std::string best;
  std::optional<std::pair<int64_t, int64_t>> bestAt;
  for (const auto& e : entries) {
    if (e.key == key || !e.key.starts_with(prefix)) continue;
    auto at = instant(e.saved_at);
    // A time that does not read counts as the earliest.
    auto t = at.value_or(std::pair<int64_t, int64_t>{INT64_MIN, 0});
    if (!bestAt || t > *bestAt) {
      best = e.key;
      bestAt = t;
    }
  }
  return best;
}

}  // namespace morvend
