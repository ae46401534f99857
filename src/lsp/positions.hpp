#pragma once
// Positions in a document as the protocol counts them: a line from 0 and a
// character within it, in UTF-16 code units unless the client and the
// server agreed on UTF-8 bytes.
#include <cstddef>
#include <string_view>
#include <vector>

namespace morvend {

enum class Encoding { utf8, utf16 };

struct Position {
  int line = 0;
  int character = 0;
};

// Where each line of a text begins. A line ends with "\n", "\r\n" or "\r",
// as in YAML and in the protocol.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  size_t lines() const { return starts_.size(); }
  // The line's text without its line end; empty past the last line.
  std::string_view line(size_t i) const;
  // The line that holds a byte offset.
  size_t lineOf(size_t offset) const;
  size_t start(size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }

  // A byte offset as a position, and back. A character past the end of its
  // line means the line's end; a line past the last one, the text's end.
  Position position(size_t offset, Encoding enc) const;
  size_t offset(Position p, Encoding enc) const;

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// The characters of the bytes of a line before `bytes`, in the encoding.
int charactersOf(std::string_view line, size_t bytes, Encoding enc);
// The byte offset within a line of a character; the line's length past its end.
size_t bytesOf(std::string_view line, int character, Encoding enc);

}  // namespace morvend
