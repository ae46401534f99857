/*
 * Tidies a path by its text alone, and checks that a relative path stays below its start.
 */
#include "cli/clean_path.hpp"

#include <vector>

namespace morvend {

std::string cleanPath(std::string_view path) {
  bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t i = 0;
  // "<=" reads the last name after the final "/"; a trailing "/" yields an empty part, which is
  // skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "a/../../b" gives "../b": the first ".." removes "a", and the second is kept because
      // nothing remains to remove.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

bool staysInside(std::string_view path) {
  if (path.starts_with('/')) return false;
  std::string c = cleanPath(path);
  // "a/../.." cleans to ".." and is refused.
  return c != ".." && !c.starts_with("../");
}

}  // namespace morvend
