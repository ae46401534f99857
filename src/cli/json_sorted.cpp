/*
 * Rewrites checked JSON text compactly with every object's keys sorted, walking raw pieces rather
 * than a parsed tree. writeSorted picks the case by a piece's first byte. writeObject and
 * writeArray call back into it for each member or item. Strings and numbers come out in
 * writeJson's form, and only a piece with escapes or a number that is not a short integer is
 * parsed. sortedJson checks and mends the text first, and applies leaveOut to the outermost object
 * alone.
 */
#include "cli/json_sorted.hpp"

#include <algorithm>
#include <vector>

#include "cli/json.hpp"
#include "cli/json_walk.hpp"

namespace morvend {

namespace {

void writeSorted(std::string& out, std::string_view v);

void writeObject(std::string& out, std::string_view v, std::string_view leaveOut = {}) {
  auto members = rawMembers(v);
  if (!leaveOut.empty()) std::erase_if(members, [&](const auto& m) { return m.first == leaveOut; });
  // Of a key written twice the last value counts, as in a parsed object.
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out += '{';
  bool first = true;
  for (size_t i = 0; i < members.size(); ++i) {
    // The stable sort keeps equal keys in written order, so writing only the last of each run
    // turns {"b":1,"a":1,"b":2} into {"a":1,"b":2}.
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    if (!first) out += ',';
    first = false;
    appendJsonString(out, members[i].first);
    out += ':';
    writeSorted(out, members[i].second);
  }
  out += '}';
}

void writeArray(std::string& out, std::string_view v) {
  out += '[';
  bool first = true;
  forEachElement(v, [&](std::string_view item) {
    if (!first) out += ',';
    first = false;
    writeSorted(out, item);
  });
  out += ']';
}

void writeSorted(std::string& out, std::string_view v) {
  switch (v.front()) {
    case '{':
      return writeObject(out, v);
    case '[':
      return writeArray(out, v);
    case '"':
      if (auto plain = detail::plainString(v)) return appendJsonString(out, *plain);
      return appendJsonString(out, detail::parseChecked(v).get_ref<const std::string&>());
    case 't':
    case 'f':
    case 'n':
      out += v;
      return;
    default:
      // A number as the parser reads it and the writer writes it: "-0" is 0,
      // 1.0 is 1.
      if (auto n = detail::plainInteger(v)) {
        out += std::to_string(*n);
      } else {
        out += writeJson(detail::parseChecked(v));
      }
  }
}

}  // namespace

Result<std::string> sortedJson(std::string_view text, std::string_view leaveOut) {
  std::string mended;
  auto checked = detail::checkedJson(text, mended);
  if (!checked) return std::unexpected(checked.error());
  std::string_view whole = trimJsonSpace(*checked);
  std::string out;
  out.reserve(whole.size());
  // Nested objects go through writeSorted and keep every key; only an outer object is filtered.
  if (whole.starts_with('{')) {
    writeObject(out, whole, leaveOut);
  } else {
    writeSorted(out, whole);
  }
  return out;
}

}  // namespace morvend
