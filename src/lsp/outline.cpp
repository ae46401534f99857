#include "lsp/outline.hpp"

#include <algorithm>

#include "cli/text.hpp"

namespace morvend {

namespace {

// The key of "key: value" or "key:" at the start of s: a plain word or a
// quoted text before a colon that ends the line or precedes a blank.
bool readKey(std::string_view s, std::string& key, size_t& valueAt) {
  if (s.empty()) return false;
  size_t end = 0;
  if (s[0] == '"' || s[0] == '\'') {
    size_t close = s.find(s[0], 1);
    if (close == std::string_view::npos) return false;
    key = std::string(s.substr(1, close - 1));
    end = close + 1;
    if (end >= s.size() || s[end] != ':') return false;
  } else {
    if (std::string_view("{[#&*!|>'\"%@`,").find(s[0]) != std::string_view::npos) return false;
    for (end = 0; end < s.size(); ++end) {
      if (s[end] == ':' && (end + 1 == s.size() || s[end + 1] == ' ' || s[end + 1] == '\t')) break;
      if (s[end] == '#' && end > 0 && s[end - 1] == ' ') return false;
    }
    if (end == s.size()) return false;
    key = std::string(trimSpace(s.substr(0, end)));
  }
  valueAt = end + 1;
  while (valueAt < s.size() && (s[valueAt] == ' ' || s[valueAt] == '\t')) ++valueAt;
  return true;
}

OutlineLine readLine(std::string_view l) {
  OutlineLine o;
  size_t i = 0;
  while (i < l.size() && l[i] == ' ') ++i;
  o.indent = i;
  while (i < l.size() && l[i] == '-' && (i + 1 == l.size() || l[i + 1] == ' ')) {
    o.dashes.push_back(i);
    ++i;
    while (i < l.size() && l[i] == ' ') ++i;
  }
  o.column = i;
  std::string_view rest = l.substr(i);
  o.content = !o.dashes.empty() || (!rest.empty() && rest[0] != '#');
  size_t at = 0;
  if (readKey(rest, o.key, at)) o.valueAt = i + at;
  return o;
}

// Climbs from a column of a line: each line above that begins left of the
// column holds it, as a key and as list items. A list's items may stand at
// the column of the key that holds the list; `item` says the column is an
// item's.
std::vector<std::string> climb(const std::vector<OutlineLine>& lines, size_t line, size_t column,
                               bool item) {
  std::vector<std::string> path;
  for (size_t i = line; i-- > 0 && (column > 0 || item);) {
    const OutlineLine& o = lines[i];
    if (!o.content) continue;
    bool holds = o.column < column || (item && o.column == column && o.dashes.empty());
    if (!o.key.empty() && holds) {
      path.push_back(o.key);
      column = o.column;
      item = false;
    }
    for (auto d = o.dashes.rbegin(); d != o.dashes.rend(); ++d) {
      if (*d < column) {
        path.push_back("-");
        column = *d;
        item = true;
      }
    }
    if (o.key.empty() && o.dashes.empty() && o.indent < column) column = o.indent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// The column a line begins at, its first dash included.
size_t startOf(const OutlineLine& o) {
  return o.dashes.empty() ? o.column : o.dashes.front();
}

// The lines of the keys of the mapping that a "key:" line's value is: the
// deeper lines after it, at the column of the first of them.
std::vector<size_t> childLines(const std::vector<OutlineLine>& lines, size_t keyLine) {
  std::vector<size_t> found;
  const size_t column = lines[keyLine].column;
  size_t childColumn = Outline::npos;
  for (size_t i = keyLine + 1; i < lines.size(); ++i) {
    const OutlineLine& o = lines[i];
    if (!o.content) continue;
    size_t start = startOf(o);
    if (start <= column) break;
    if (childColumn == Outline::npos) childColumn = start;
    if (start == childColumn && o.dashes.empty() && !o.key.empty()) found.push_back(i);
  }
  return found;
}

}  // namespace

Outline::Outline(const LineIndex& lines) : text_(lines) {
  lines_.reserve(lines.lines());
  for (size_t i = 0; i < lines.lines(); ++i) lines_.push_back(readLine(lines.line(i)));
}

std::vector<std::string> Outline::parents(size_t line) const {
  const OutlineLine& o = lines_[line];
  auto path = climb(lines_, line, startOf(o), !o.dashes.empty());
  for (size_t k = 0; k < o.dashes.size(); ++k) path.push_back("-");
  return path;
}

std::vector<std::string> Outline::parentsAt(size_t line, size_t column) const {
  return climb(lines_, line, column, false);
}

std::vector<std::string> Outline::childKeys(size_t keyLine) const {
  std::vector<std::string> keys;
  for (size_t i : childLines(lines_, keyLine)) keys.push_back(lines_[i].key);
  return keys;
}

std::vector<std::string> Outline::siblingKeys(size_t line, size_t column) const {
  std::vector<std::string> keys;
  // A line that opens a list item opens its mapping too: nothing above is in it.
  const OutlineLine& self = lines_[line];
  if (!(self.content && !self.dashes.empty())) {
    for (size_t i = line; i-- > 0;) {
      const OutlineLine& o = lines_[i];
      if (!o.content) continue;
      if (o.column == column && !o.key.empty()) keys.push_back(o.key);
      if (startOf(o) < column) break;
    }
  }
  for (size_t i = line + 1; i < lines_.size(); ++i) {
    const OutlineLine& o = lines_[i];
    if (!o.content) continue;
    if (startOf(o) < column) break;
    if (startOf(o) == column && o.dashes.empty() && !o.key.empty()) keys.push_back(o.key);
  }
  return keys;
}

size_t Outline::childLine(size_t keyLine, std::string_view key) const {
  for (size_t i : childLines(lines_, keyLine)) {
    if (lines_[i].key == key) return i;
  }
  return npos;
}

size_t Outline::topLine(std::string_view key) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const OutlineLine& o = lines_[i];
    if (o.content && o.indent == 0 && o.dashes.empty() && o.key == key) return i;
  }
  return npos;
}

std::vector<std::string> Outline::listValue(size_t keyLine) const {
  std::vector<std::string> items;
  std::string_view value = text_.line(keyLine).substr(lines_[keyLine].valueAt);
  if (size_t hash = value.find(" #"); hash != std::string_view::npos) value = value.substr(0, hash);
  value = trimSpace(value);
  if (value.starts_with('[')) {
    value.remove_prefix(1);
    if (size_t close = value.find(']'); close != std::string_view::npos)
      value = value.substr(0, close);
    for (const auto& item : split(value, ',')) {
      std::string_view t = trimSpace(item);
      if (!t.empty()) items.emplace_back(t);
    }
    return items;
  }
  if (!value.empty()) return {std::string(value)};
  const size_t column = lines_[keyLine].column;
  for (size_t i = keyLine + 1; i < lines_.size(); ++i) {
    const OutlineLine& o = lines_[i];
    if (!o.content) continue;
    if (o.indent < column || (o.indent == column && o.dashes.empty())) break;
    if (o.dashes.size() == 1 && o.key.empty()) {
      std::string_view item = trimSpace(text_.line(i).substr(o.column));
      if (size_t hash = item.find(" #"); hash != std::string_view::npos)
        item = item.substr(0, hash);
      if (!item.empty()) items.emplace_back(trimSpace(item));
    }
  }
  return items;
}

}  // namespace morvend
