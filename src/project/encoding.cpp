/*
 * Brings a YAML stream's bytes to UTF-8. detect picks the encoding from a byte order mark, or else
 * from where the zero bytes fall around the first character. UTF-8 input is then only checked
 * sequence by sequence and returned as it is, while UTF-16 and UTF-32 are read unit by unit and
 * re-encoded into the caller's storage. Both paths fail on the first bad sequence or unit, naming
 * the line it falls on.
 */
#include "project/encoding.hpp"

#include <algorithm>
#include <cstdint>

#include "cli/go_printf.hpp"
#include "cli/text.hpp"

namespace morvend::project {

namespace {

enum class Encoding { utf8, utf16be, utf16le, utf32be, utf32le };

// The detection YAML 1.2 defines: a byte order mark, or else the
// pattern of zero bytes around the first character, which is ASCII in any
// YAML stream that starts with text.
Encoding detect(std::string_view b) {
  // Past the end, at gives 0x100, which no byte equals, so a short input never passes a zero test:
  // for "a", at(1) is 0x100 and the result is UTF-8.
  auto at = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return Encoding::utf32be;
  // The UTF-32 tests come before the UTF-16 ones because 00 00 00 61 would also pass the UTF-16
  // big-endian test below, and FF FE 00 00 the little-endian one.
  if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0x100) return Encoding::utf32be;
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return Encoding::utf32le;
  if (at(0) != 0x100 && at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) {
    return Encoding::utf32le;
  }
  if (at(0) == 0xFE && at(1) == 0xFF) return Encoding::utf16be;
  if (at(0) == 0 && at(1) != 0x100) return Encoding::utf16be;
  if (at(0) == 0xFF && at(1) == 0xFE) return Encoding::utf16le;
  if (at(0) != 0x100 && at(0) != 0 && at(1) == 0) return Encoding::utf16le;
  return Encoding::utf8;
}

int lineAt(std::string_view text, size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
}

// The length of the UTF-8 sequence at i, or 0 when it is malformed: a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate or a
// code point above U+10FFFF.
size_t sequenceLength(std::string_view s, size_t i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = u(i);
  if (c < 0x80) return 1;
  size_t n;
  // A lead byte of C0, C1 or F5 and above falls to the else branch, since it could only start an
  // overlong form or a code point above U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before any continuation byte is read, so a sequence cut off at the end
  // is refused rather than read past the input.
  if (i + n > s.size() || u(i + 1) < lo || u(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

Result<std::string_view> checkUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceLength(s, i);
    if (n == 0) {
      return fail(goSprintf("yaml: line %v: invalid UTF-8 byte 0x%02x", lineAt(s, i),
                            static_cast<unsigned char>(s[i])));
    }
    i += n;
  }
  return s;
}

Result<std::string_view> transcode(std::string_view b, Encoding e, std::string& out) {
  const size_t unit = e == Encoding::utf16be || e == Encoding::utf16le ? 2 : 4;
  const bool big = e == Encoding::utf16be || e == Encoding::utf32be;
  // Builds each unit most significant byte first: for UTF-16LE the bytes 61 00 are read as b[i+1]
  // then b[i], giving 0x0061.
  auto read = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < unit; ++k) {
      uint32_t byte = static_cast<unsigned char>(b[i + (big ? k : unit - 1 - k)]);
      v = (v << 8) | byte;
    }
    return v;
  };
  // The line is counted in the text decoded so far, which is the line of the failing unit.
  auto bad = [&](const char* what) {
    return fail(goSprintf("yaml: line %v: %s", lineAt(out, out.size()), what));
  };
  const char* name = unit == 2 ? "invalid UTF-16" : "invalid UTF-32";
  out.clear();
  out.reserve(b.size());
  size_t i = 0;
  for (; i + unit <= b.size(); i += unit) {
    uint32_t cp = read(i);
    if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate with no unit after it reads as 0 and fails. For D83D DE00, the result is
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      uint32_t low = i + 2 * unit <= b.size() ? read(i + unit) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return bad(name);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += unit;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return bad(name);
    }
    appendUtf8(out, cp);
  }
  // Leftover bytes fewer than one unit, such as an odd-length UTF-16 input, are refused.
  if (i != b.size()) return bad(name);
  return std::string_view(out);
}

}  // namespace

// In UTF-16 and UTF-32, a byte order mark is code point U+FEFF and is transcoded like any other
// character.
Result<std::string_view> utf8Text(std::string_view bytes, std::string& storage) {
  Encoding e = detect(bytes);
  if (e == Encoding::utf8) return checkUtf8(bytes);
  return transcode(bytes, e, storage);
}

}  // namespace morvend::project
