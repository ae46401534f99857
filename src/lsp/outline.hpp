#pragma once
// A project file read line by line, as it stands while it is typed: each
// line's indentation, list dashes and key, without parsing the whole. It
// tells the place of a line when the text does not load, as it rarely does
// in the middle of a word.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.hpp"

namespace morvend {

struct OutlineLine {
  bool content = false;        // not blank, not only a comment
  size_t indent = 0;           // blanks before the first character
  std::vector<size_t> dashes;  // the columns of the "- " that open list items
  size_t column = 0;           // where the rest begins, after the dashes
  std::string key;             // the key of a "key:" line; empty otherwise
  size_t valueAt = 0;          // where its value begins, after ": "
};

class Outline {
 public:
  explicit Outline(const LineIndex& lines);

  const OutlineLine& at(size_t i) const { return lines_[i]; }
  size_t size() const { return lines_.size(); }

  // The keys and list items that hold the line's content, from the top:
  // a map entry is its key, a list item "-". A line that is itself a list
  // item ends with "-". Names (of scenarios, templates) are kept as keys.
  std::vector<std::string> parents(size_t line) const;
  // The same for a column of a line that holds nothing yet at that column
  // (the cursor on a blank line, or in its indentation).
  std::vector<std::string> parentsAt(size_t line, size_t column) const;

  // The keys of the mapping that a "key:" line's value is, in order: the
  // lines after it that are deeper, at the column of the first of them.
  std::vector<std::string> childKeys(size_t keyLine) const;
  // The keys of the block mapping that a line's key (or the key typed on a
  // blank line at `column`) belongs to, but that line's own: the lines above
  // and below at that column, up to the first line that begins left of it.
  std::vector<std::string> siblingKeys(size_t line, size_t column) const;
  // The line of a key among them; npos when there is none.
  size_t childLine(size_t keyLine, std::string_view key) const;
  // The line of a top-level key; npos when there is none.
  size_t topLine(std::string_view key) const;
  // The texts of a key's value as a list: [a, b] on its line, a lone word
  // there, or the "- x" items on the lines below.
  std::vector<std::string> listValue(size_t keyLine) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  const LineIndex& text_;
  std::vector<OutlineLine> lines_;
};

}  // namespace morvend
