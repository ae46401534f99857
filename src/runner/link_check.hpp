#pragma once
// Symbolic links of the cache that must stay inside their directory: restore
// refuses any other, and save refuses to store what restore would refuse.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

// The target of the link at a path below the root (names joined by "/"), or
// nothing when no link stands there.
using LinkLookup = std::function<std::optional<std::string>(const std::string& path)>;

// Whether the link at name (a clean path below the root) with this target
// leads to a place below the root: not absolute, not out by its text, and
// not out through any link on the way, as lookup finds them.
bool linkStaysInside(std::string_view name, std::string_view target, const LinkLookup& lookup);

// The links of one save. Restore checks every link against the whole tree
// it makes, so each is checked here against every other link of the entry,
// whatever order they are packed in.
class SavedLinks {
 public:
  // Takes a link as it is packed; an absolute one is refused at once.
  Status add(const std::string& name, const std::string& target);
  // Once all are in: the first link (in packing order) that leads out, or
  // the first saved path below a link of the entry (restore writes nothing
  // through a link), named with why restore would refuse it.
  Status check(const std::vector<std::string>& paths) const;

 private:
  struct Saved {
    std::string target;
    std::string name;  // as packed, for messages
  };
  std::map<std::string, Saved, std::less<>> links_;  // by clean name
  std::vector<std::string> order_;
};

}  // namespace morvend
