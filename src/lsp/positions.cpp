/*
 * Converts between byte offsets and protocol positions. The constructor records where each line
 * starts, and line() cuts out a line without its ending. lineOf finds a line by binary search over
 * those starts. position and offset use charactersOf and bytesOf, which count UTF-16 units by
 * walking UTF-8 sequence lengths.
 */
#include "lsp/positions.hpp"

#include <algorithm>

namespace morvend {

namespace {

// The bytes of the UTF-8 sequence that starts with this byte; a byte that
// cannot start one stands alone, as an editor shows it.
size_t sequenceLength(unsigned char c) {
  // Lead bytes F0 to F4 open four-byte sequences; F5 and above, continuation bytes and C0 or C1
  // count as one byte each.
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r\n" pair is stepped over as one ending, so it adds one line start, not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
  }
}

std::string_view LineIndex::line(size_t i) const {
  if (i >= starts_.size()) return {};
  size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  std::string_view l = text_.substr(starts_[i], end - starts_[i]);
  if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

size_t LineIndex::lineOf(size_t offset) const {
  // The first start past the offset is found; the line before it holds the offset, and starts_
  // begins with 0, so that line exists.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

Position LineIndex::position(size_t offset, Encoding enc) const {
  offset = std::min(offset, text_.size());
  size_t i = lineOf(offset);
  std::string_view l = line(i);
  // An offset inside a line ending maps to the end of the line.
  size_t within = std::min(offset - starts_[i], l.size());
  return Position{static_cast<int>(i), charactersOf(l, within, enc)};
}

size_t LineIndex::offset(Position p, Encoding enc) const {
  if (p.line < 0) return 0;
  auto i = static_cast<size_t>(p.line);
  if (i >= starts_.size()) return text_.size();
  return starts_[i] + bytesOf(line(i), p.character, enc);
}

int charactersOf(std::string_view line, size_t bytes, Encoding enc) {
  bytes = std::min(bytes, line.size());
  if (enc == Encoding::utf8) return static_cast<int>(bytes);
  int units = 0;
  // A two-byte sequence counts one unit and a four-byte sequence two, so the count can be smaller
  // than the bytes.
  for (size_t i = 0; i < bytes;) {
    size_t n = sequenceLength(static_cast<unsigned char>(line[i]));
    units += n == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
    i += n;
  }
  return units;
}

size_t bytesOf(std::string_view line, int character, Encoding enc) {
  if (character <= 0) return 0;
  auto want = static_cast<size_t>(character);
  if (enc == Encoding::utf8) return std::min(want, line.size());
  size_t units = 0;
  size_t i = 0;
  while (i < line.size() && units < want) {
    size_t n = sequenceLength(static_cast<unsigned char>(line[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  // A character in the middle of a surrogate pair moves to the end of the whole sequence, and a
  // cut-off sequence at the line's end is capped at the line's length.
  return std::min(i, line.size());
}

}  // namespace morvend
