/*
 * Folds every run of white space into a single blank and drops the runs at either end.
 */
#include "cli/fold_space.hpp"

#include <cctype>

namespace morvend {

std::string foldSpace(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    // A pending gap is written only before a later non-space character and only once output
    // exists, so leading and trailing runs vanish.
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace morvend
