/*
 * Walks valid JSON text by byte offsets. skipSpace, skipString and skipValue each return the index
 * just past what they pass over. rawMembers and forEachElement use them to cut an object or array
 * into raw pieces without parsing. Keys are the only pieces decoded, and a key is parsed only when
 * it holds an escape. rawMember then picks a field's piece from rawMembers' list: an exact match
 * first, then a case-folded one.
 */
#include "cli/json_walk.hpp"

#include "cli/json.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isJsonSpace(s[i])) ++i;
  return i;
}

// i at the opening quote; returns the index after the closing one.
size_t skipString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  // A string with no closing quote runs to the end of the text rather than past it.
  return s.size();
}

// i at the first byte of a value; returns the index after it.
size_t skipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return skipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    // Brackets and braces are counted alike, and strings are skipped whole so brackets inside them
    // do not count. In valid text depth returns to zero at the matching close.
    int depth = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        i = skipString(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && !isJsonSpace(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

std::string decodeKey(std::string_view quoted) {
  std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto parsed = parseJson(quoted);
  // When the quoted key does not parse as a JSON string, its inner text is kept as written.
  return parsed && parsed->is_string() ? parsed->get<std::string>() : std::string(inner);
}

}  // namespace

std::string_view trimJsonSpace(std::string_view text) {
  size_t from = skipSpace(text, 0);
  size_t to = text.size();
  while (to > from && isJsonSpace(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view object) {
  std::vector<std::pair<std::string, std::string_view>> members;
  size_t i = skipSpace(object, 0);
  if (i >= object.size() || object[i] != '{') return members;
  i = skipSpace(object, i + 1);
  while (i < object.size() && object[i] == '"') {
    size_t keyEnd = skipString(object, i);
    std::string key = decodeKey(object.substr(i, keyEnd - i));
    i = skipSpace(object, keyEnd);
    // A key with no colon after it ends the walk, and the members already found are kept.
    if (i >= object.size() || object[i] != ':') break;
    size_t from = skipSpace(object, i + 1);
    size_t to = skipValue(object, from);
    members.emplace_back(std::move(key), object.substr(from, to - from));
    i = skipSpace(object, to);
    if (i < object.size() && object[i] == ',') i = skipSpace(object, i + 1);
  }
  return members;
}

std::vector<std::string_view> rawElements(std::string_view array) {
  std::vector<std::string_view> items;
  forEachElement(array, [&](std::string_view item) { items.push_back(item); });
  return items;
}

void forEachElement(std::string_view array, const std::function<void(std::string_view)>& each) {
  size_t i = skipSpace(array, 0);
  if (i >= array.size() || array[i] != '[') return;
  i = skipSpace(array, i + 1);
  while (i < array.size() && array[i] != ']') {
    size_t to = skipValue(array, i);
    each(array.substr(i, to - i));
    i = skipSpace(array, to);
    if (i < array.size() && array[i] == ',') i = skipSpace(array, i + 1);
  }
}

size_t countElements(std::string_view array) {
  size_t n = 0;
  forEachElement(array, [&](std::string_view) { ++n; });
  return n;
}

const std::string_view* rawMember(
    const std::vector<std::pair<std::string, std::string_view>>& members, std::string_view key) {
  auto lastWith = [&](std::string_view exact) -> const std::string_view* {
    const std::string_view* found = nullptr;
    for (const auto& [k, raw] : members) {
      if (k == exact) found = &raw;
    }
    return found;
  };
  if (const std::string_view* exact = lastWith(key)) return exact;
  for (const auto& [k, raw] : members) {
    // A case-folded hit on the first such key returns the last member spelled exactly like it. For
    // example, {"ID":1,"Id":2,"ID":3} read for "id" gives 3.
    if (equalFold(k, key)) return lastWith(k);
  }
  return nullptr;
}

}  // namespace morvend
