#pragma once
// The symbolic links of a restore, held back until the whole archive is in.
// A link checked against the tree as it stands when it arrives can be led
// out later, by a link that comes after it or replaces one it goes
// through; held back, each is checked against every other link of the
// archive and made only when none leads out. Meanwhile no entry may go
// through a held link or take away the directory one will stand in.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

class DelayedLinks {
 public:
  struct Link {
    std::string rel;     // its clean path below the directory
    std::string name;    // as the archive stores it, for messages
    std::string target;  // as stored, made as it is
  };

  // Holds the link at rel, in place of one held there before; an error when
  // the held links would pass what a restore keeps in memory.
  Status hold(Link link);
  // An entry made at rel takes the place of the link held there.
  void drop(const std::string& rel);
  // Whether one of the directories of rel is a held link.
  bool through(std::string_view rel) const;
  // Whether a held link stands at rel itself.
  bool at(std::string_view rel) const;
  // Whether a held link stands below rel.
  bool below(std::string_view rel) const;
  // The target of the link held at rel.
  std::optional<std::string> target(const std::string& rel) const;
  // Every held link, in the order they came.
  std::vector<const Link*> inOrder() const;

 private:
  struct Held {
    Link link;
    uint64_t order;
  };
  std::map<std::string, Held, std::less<>> held_;
  uint64_t next_ = 0;
  size_t bytes_ = 0;
};

}  // namespace morvend
