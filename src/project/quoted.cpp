#include "project/quoted.hpp"

#include <cstdint>

#include "cli/text.hpp"

namespace morvend::project {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isBreak(char c) {
  return c == '\n' || c == '\r';
}

// Skips one line break (CR LF counts as one) at i.
size_t skipBreak(std::string_view s, size_t i) {
  return i + ((s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1);
}

// From a line break at i: the breaks of the empty lines after it, and the
// blanks that start the next line with text, are skipped. Gives the number
// of empty lines.
size_t skipFold(std::string_view s, size_t& i) {
  i = skipBreak(s, i);
  size_t empty = 0;
  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i == s.size() || !isBreak(s[i])) return empty;
    i = skipBreak(s, i);
    ++empty;
  }
}

// Blanks at i: kept unless a line break follows them.
size_t blanks(std::string_view s, size_t i, std::string& out) {
  size_t j = i;
  while (j < s.size() && isBlank(s[j])) ++j;
  if (j == s.size() || !isBreak(s[j])) out.append(s.substr(i, j - i));
  return j;
}

// The character of a one-letter escape; 0 marks an unknown letter (\0
// itself is handled by the caller).
uint32_t escaped(char c) {
  switch (c) {
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 't':
    case '\t':
      return 0x09;
    case 'n':
      return 0x0A;
    case 'v':
      return 0x0B;
    case 'f':
      return 0x0C;
    case 'r':
      return 0x0D;
    case 'e':
      return 0x1B;
    case ' ':
    case '"':
    case '/':
    case '\\':
      return static_cast<unsigned char>(c);
    case 'N':
      return 0x85;
    case '_':
      return 0xA0;
    case 'L':
      return 0x2028;
    case 'P':
      return 0x2029;
    default:
      return 0;
  }
}

// The escape after the backslash at i; gives the index after it.
size_t escape(std::string_view s, size_t i, std::string& out) {
  if (i + 1 >= s.size()) return i + 1;
  char c = s[i + 1];
  size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
  if (digits == 0) {
    if (c == '0') {
      out += '\0';
    } else {
      appendUtf8(out, escaped(c));
    }
    return i + 2;
  }
  uint32_t code = 0;
  size_t at = i + 2;
  for (; at < s.size() && at < i + 2 + digits; ++at) {
    char h = s[at];
    uint32_t v = h >= '0' && h <= '9'   ? uint32_t(h - '0')
                 : h >= 'a' && h <= 'f' ? uint32_t(h - 'a' + 10)
                                        : uint32_t(h - 'A' + 10);
    code = code * 16 + v;
  }
  appendUtf8(out, code);
  return at;
}

// The lines of a quoted scalar folded as both styles fold them; `own`
// reads what is the style's own at i (a doubled quote, an escape) and gives
// the index after it, or i where there is none.
template <typename Own>
std::string folded(std::string_view body, Own own) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    if (size_t next = own(body, i, out); next != i) {
      i = next;
      continue;
    }
    char c = body[i];
    if (isBlank(c)) {
      i = blanks(body, i, out);
    } else if (isBreak(c)) {
      size_t empty = skipFold(body, i);
      out.append(empty ? empty : 1, empty ? '\n' : ' ');
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string singleQuoted(std::string_view body) {
  return folded(body, [](std::string_view s, size_t i, std::string& out) {
    if (s[i] != '\'' || i + 1 >= s.size() || s[i + 1] != '\'') return i;
    out += '\'';
    return i + 2;
  });
}

std::string doubleQuoted(std::string_view body) {
  return folded(body, [](std::string_view s, size_t i, std::string& out) {
    if (s[i] != '\\') return i;
    if (i + 1 < s.size() && isBreak(s[i + 1])) {
      // An escaped break joins the lines; empty lines after it stay.
      ++i;
      out.append(skipFold(s, i), '\n');
      return i;
    }
    return escape(s, i, out);
  });
}

}  // namespace morvend::project
