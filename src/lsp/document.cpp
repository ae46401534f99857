/*
 * Applies an editor's didChange content changes to a copy of a document's text, each change
 * against the text the earlier ones left. A new shared text is swapped in only when every change
 * applies.
 */
#include "lsp/document.hpp"

#include <algorithm>

#include "lsp/rpc.hpp"

namespace morvend {

namespace {

bool readPosition(const Json& p, Position& out) {
  auto line = numberAt(p, "line");
  auto character = numberAt(p, "character");
  // Both numbers must be present, non-negative and fit in an int.
  if (!line || !character || *line < 0 || *character < 0 || *line > INT32_MAX ||
      *character > INT32_MAX) {
    return false;
  }
  out = Position{static_cast<int>(*line), static_cast<int>(*character)};
  return true;
}

Status applyOne(std::string& text, const Json& change, Encoding enc) {
  const Json& newText = fieldOf(change, "text");
  if (!newText.is_string()) return fail("a content change without its text");
  const Json& range = fieldOf(change, "range");
  if (range.is_null()) {
    text = newText.get<std::string>();
    return {};
  }
  Position start, end;
  if (!readPosition(fieldOf(range, "start"), start) || !readPosition(fieldOf(range, "end"), end)) {
    return fail("a content change with a range that is not one");
  }
  LineIndex lines(text);
  size_t from = lines.offset(start, enc);
  // An end before the start collapses to an empty range, so the change inserts at the start.
  size_t to = std::max(from, lines.offset(end, enc));
  text.replace(from, to - from, newText.get<std::string>());
  return {};
}

}  // namespace

Status applyChanges(Document& doc, const Json& changes, Encoding enc) {
  if (!changes.is_array()) return fail("contentChanges: a list of changes");
  // Working on a copy means a change that fails partway leaves doc.text as it was, and a
  // validation holding the old shared text keeps it unchanged.
  std::string text = *doc.text;
  for (const Json& change : changes) {
    if (auto st = applyOne(text, change, enc); !st) return st;
  }
  doc.text = std::make_shared<const std::string>(std::move(text));
  return {};
}

}  // namespace morvend
