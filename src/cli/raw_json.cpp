/*
 * Copies JSON text byte by byte while tracking whether it is inside a string: outside, white space
 * is dropped; inside, the HTML-sensitive characters and the two line separators become escapes.
 */
#include "cli/raw_json.hpp"

#include "cli/json_walk.hpp"

namespace morvend {

std::string compactJson(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool inString = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (!inString) {
      if (!isJsonSpace(c)) out += c;
      if (c == '"') inString = true;
      continue;
    }
    // An escaped character is copied along with its backslash, so an escaped quote does not end
    // the string.
    if (c == '\\' && i + 1 < raw.size()) {
      out += c;
      out += raw[++i];
    } else if (c == '"') {
      out += c;
      inString = false;
    } else if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xe2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xa8' || raw[i + 2] == '\xa9')) {
      out += raw[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace morvend
