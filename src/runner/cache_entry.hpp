#pragma once
// Entries of the project's runner cache as the runner API lists them.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "cli/json.hpp"

namespace morvend {

struct cacheEntry {
  std::string key;
  std::string saved_at;  // RFC 3339
  static constexpr auto fields() {
    return std::tuple{field("key", &cacheEntry::key), field("saved_at", &cacheEntry::saved_at)};
  }
};

// The newest entry other than key whose key begins with prefix; of equal
// times the first listed. Empty when there is none.
std::string pickNewest(const std::vector<cacheEntry>& entries, const std::string& prefix,
                       const std::string& key);

}  // namespace morvend
