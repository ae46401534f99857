/*
 * Percent-encodes text for URLs, one byte at a time. pathEscape and queryEscape share the
 * unreserved-character test and the upper-case hex writer, and encodeQuery joins escaped pairs in
 * the map's key order. A multi-byte UTF-8 rune is encoded byte by byte, so é becomes %C3%A9.
 */
#include "cli/escape.hpp"

#include <string_view>

namespace morvend {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void percent(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  // High nibble first: the byte 0xE9 gives '%', 'E', '9'.
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

std::string pathEscape(std::string_view s) {
  static const std::string_view keep = "$&+:=@";
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // A "/" is in neither set, so it is escaped to %2F and cannot split the segment.
    if (unreserved(c) || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      percent(out, c);
    }
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      // The '+' sign itself is not unreserved, so a literal '+' goes out as %2B and stays distinct
      // from an escaped blank.
      out += '+';
    } else {
      percent(out, c);
    }
  }
  return out;
}

std::string encodeQuery(const std::map<std::string, std::string>& values) {
  std::string out;
  for (const auto& [k, v] : values) {
    // The separator goes only between pairs; an empty map gives "".
    if (!out.empty()) out += '&';
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

}  // namespace morvend
