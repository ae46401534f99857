#pragma once
// Symbolic links of the cache that must stay inside their directory: restore
// refuses any other, and save refuses to store what restore would refuse.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

// The target of the link at a path below the root (names joined by "/"), or
// nothing when no link stands there.
using LinkLookup = std::function<std::optional<std::string>(const std::string& path)>;

// Whether the link at name (a clean path below the root) with this target
// leads to a place below the root: not absolute, not out by its text, and
// not out through any link on the way, as lookup finds them.
bool linkStaysInside(std::string_view name, std::string_view target, const LinkLookup& lookup);

// The links of one save, in the order they are packed, each checked as
// restore will check it: against the links packed before it.
class SavedLinks {
 public:
  // An error naming the link and why restore would refuse it.
  Status add(const std::string& name, const std::string& target);

 private:
  std::map<std::string, std::string, std::less<>> links_;
};

}  // namespace morvend
