/*
 * Turns the two dot names into %2E forms; every other name is path-escaped.
 */
#include "cli/path_segment.hpp"

#include "cli/escape.hpp"

namespace morvend {

std::string pathSegment(std::string_view name) {
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  return pathEscape(name);
}

}  // namespace morvend
