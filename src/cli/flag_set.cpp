/*
 * Finds the first word that sets a valued flag, either as the name followed by its value word or
 * as name=value, and returns that value with every other word in its original order.
 */
#include "cli/flag_set.hpp"

namespace morvend {

std::pair<std::optional<std::string>, Words> flagSet(const Words& words, std::string_view name) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    size_t taken = 0;
    std::string value;
    // A name standing last has no value word; it fails this test and also the next, since it has
    // no "=", so the scan moves on.
    if (w == name && i + 1 < words.size()) {
      value = words[i + 1];
      taken = 2;
    } else if (w.size() > name.size() && w.starts_with(name) && w[name.size()] == '=') {
      value = w.substr(name.size() + 1);
      taken = 1;
    } else {
      continue;
    }
    // The words before and after the flag make up the rest: {"a","--runs","5","b"} gives "5" and
    // {"a","b"}.
    Words rest(words.begin(), words.begin() + static_cast<long>(i));
    rest.insert(rest.end(), words.begin() + static_cast<long>(i + taken), words.end());
    return {value, rest};
  }
  return {std::nullopt, words};
}

}  // namespace morvend
