/*
 * Provides Go-style text forms. decodeRune reads UTF-8 strictly. escaped uses it with isPrint and
 * appendEscape to build %q and the terminal-safe form. goG and goJsonFloat pick between fixed and
 * scientific output from to_chars's shortest round-trip digits.
 */
#include "cli/gofmt.hpp"
#include "cli/go_printf.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morvend {

std::pair<int, int> decodeRune(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return {-1, 0};
  unsigned c = b(0);
  if (c < 0x80) return {static_cast<int>(c), 1};
  int len = 0;
  unsigned min = 0;
  unsigned r = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and lead bytes above 0xF4
  // would exceed U+10FFFF, so those fall to the invalid case.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, r = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, r = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, r = c & 0x07, min = 0x10000;
  } else {
    return {-1, 1};
  }
  // A sequence cut short by the end of the text is rejected one byte at a time, so callers step
  // forward by one.
  if (s.size() < static_cast<size_t>(len)) return {-1, 1};
  for (int i = 1; i < len; ++i) {
    unsigned cc = b(static_cast<size_t>(i));
    if ((cc & 0xC0) != 0x80) return {-1, 1};
    // For "é" (C3 A9): r starts as 0x03, then (0x03<<6)|0x29 = 0xE9, with length 2.
    r = (r << 6) | (cc & 0x3F);
  }
  // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800) and the UTF-16 surrogate
  // range.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {-1, 1};
  return {static_cast<int>(r), len};
}

namespace {

// Go's unicode.IsPrint for the runes a portal text plausibly holds: controls,
// the separators other than the blank, the format characters and private use
// are not printable.
bool isPrint(int r) {
  // C0 controls, DEL and the C1 controls are unprintable before the table is consulted.
  if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return false;
  static const std::pair<int, int> notPrint[] = {
      {0xA0, 0xA0},     {0xAD, 0xAD},     {0x600, 0x605},     {0x61C, 0x61C},      {0x6DD, 0x6DD},
      {0x70F, 0x70F},   {0x1680, 0x1680}, {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
      {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000},   {0xD800, 0xF8FF},    {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0001, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // The table is searched in order; any range that holds r makes it unprintable.
  for (const auto& [lo, hi] : notPrint) {
    if (r >= lo && r <= hi) return false;
  }
  return true;
}

}  // namespace

namespace {

// Go's escape of one rune that is not printable.
void appendEscape(std::string& out, int r) {
  switch (r) {
    case '\a':
      out += "\\a";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\v':
      out += "\\v";
      break;
    default:
      if (r < 0x20 || r == 0x7F) {
        out += goSprintf("\\x%02x", r);
      } else if (r < 0x10000) {
        out += goSprintf("\\u%04x", r);
      } else {
        out += goSprintf("\\U%08x", r);
      }
  }
}

// The text with Go's escapes; `quoted` also escapes the quote and the
// backslash, as inside %q's quotes.
std::string escaped(std::string_view text, bool quoted) {
  std::string out;
  while (!text.empty()) {
    auto [r, len] = decodeRune(text);
    if (r < 0) {
      // An invalid byte is written by its own value, and the one-byte length then drops only that
      // byte.
      out += goSprintf("\\x%02x", static_cast<unsigned char>(text[0]));
    } else if (quoted && (r == '"' || r == '\\')) {
      // The quote and backslash are escaped only inside %q's quotes; escapeUnprintable leaves them
      // as they are.
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrint(r)) {
      out.append(text.substr(0, static_cast<size_t>(len)));
    } else {
      appendEscape(out, r);
    }
    text.remove_prefix(static_cast<size_t>(len));
  }
  return out;
}

}  // namespace

std::string goQuote(std::string_view text) {
  return "\"" + escaped(text, true) + "\"";
}

std::string escapeUnprintable(std::string_view text) {
  return escaped(text, false);
}

namespace {

std::string toChars(double v, std::chars_format f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, f);
  return std::string(buf, res.ptr);
}

std::string special(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string goG(double v) {
  if (!std::isfinite(v)) return special(v);
  std::string sci = toChars(v, std::chars_format::scientific);
  // The exponent is read from the digits after 'e' in the shortest scientific form.
  int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
  // With the shortest digits the exponent form starts at 1e-05 and 1e+06.
  if (exp < -4 || exp >= 6) return sci;
  return toChars(v, std::chars_format::fixed);
}

std::string goJsonFloat(double v) {
  if (!std::isfinite(v)) return special(v);
  double a = std::fabs(v);
  // Zero takes the fixed branch and prints "0".
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string s = toChars(v, std::chars_format::scientific);
    size_t n = s.size();
    // A two-digit negative exponent loses its leading zero: "1e-07" becomes "1e-7". "1e+21" and
    // "1e-100" do not match and stay as they are.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
  }
  return toChars(v, std::chars_format::fixed);
}

}  // namespace morvend
