/*
 * Small helpers on raw bytes: trimming white space, comparing with ASCII case folded, joining,
 * splitting on one separator and encoding one code point as UTF-8.
 */
#include "cli/text.hpp"

#include <algorithm>

namespace morvend {

std::string_view trimSpace(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto a = s.find_first_not_of(ws);
  // Text that is all white space, or empty, gives an empty view rather than a substring.
  if (a == std::string_view::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

bool equalFold(std::string_view a, std::string_view b) {
  // Only A to Z fold; bytes of UTF-8 sequences and all other characters compare exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    // With no further separator, npos as the length takes the rest of the text. So "a," gives a
    // and an empty last piece, and empty text gives one empty piece.
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// The byte count is chosen by range: below 0x80 one, below 0x800 two, below 0x10000 three,
// otherwise four. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace morvend
