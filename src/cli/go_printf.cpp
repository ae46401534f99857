/*
 * Implements goSprintf. goFormat scans the format, cuts out each % spec, and passes it to the next
 * argument's Conversion. A %s or %v spec goes to convertText, which cuts and pads by runes counted
 * with decodeRune. Specs it cannot read, and every other conversion, go to fmt::sprintf.
 */
#include "cli/go_printf.hpp"

#include <cstring>
#include <optional>

#include "cli/gofmt.hpp"

namespace morvend {

namespace {

size_t runeCount(std::string_view text) {
  size_t runes = 0;
  // decodeRune gives length 1 for an invalid byte, so each such byte counts as one rune and the
  // loop always advances.
  for (; !text.empty(); ++runes) text.remove_prefix(static_cast<size_t>(decodeRune(text).second));
  return runes;
}

// The first `runes` runes of the text (all of it when shorter).
std::string_view firstRunes(std::string_view text, size_t runes) {
  size_t bytes = 0;
  // The loop also stops when the bytes run out, so asking for more runes than the text has returns
  // all of it.
  for (; runes > 0 && bytes < text.size(); --runes) {
    bytes += static_cast<size_t>(decodeRune(text.substr(bytes)).second);
  }
  return text.substr(0, bytes);
}

// A %[flags][width][.precision]s spec taken apart; nullopt for a spec this
// reading does not cover (a * width, another conversion), left to fmt.
struct TextSpec {
  bool left = false;
  bool zeros = false;
  size_t width = 0;
  std::optional<size_t> precision;
};

std::optional<TextSpec> readTextSpec(std::string_view spec) {
  TextSpec t;
  size_t i = 1;  // past the %
  // Every flag character is skipped, but only '-' and '0' change the result.
  for (; i < spec.size() && std::strchr("-+ #0", spec[i]); ++i) {
    if (spec[i] == '-') t.left = true;
    if (spec[i] == '0') t.zeros = true;
  }
  auto number = [&] {
    size_t n = 0;
    for (; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i) n = n * 10 + (spec[i] - '0');
    return n;
  };
  t.width = number();
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    t.precision = number();
  }
  // The spec must end exactly at its s or v, right after the width and precision; "%*s" stops at
  // '*' and is left to fmt.
  if (i + 1 != spec.size() || (spec[i] != 's' && spec[i] != 'v')) return std::nullopt;
  return t;
}

// Flags, width, precision and length letters come before the conversion
// letter; the spec ends with it.
bool endsSpec(char c) {
  // In "%-5.1f" the scan passes '-', '5', '.' and '1' and stops at 'f', the conversion letter.
  return std::strchr("-+ #0123456789.*hlLjzt", c) == nullptr;
}

}  // namespace

std::string padRunes(std::string_view text, size_t width) {
  std::string out(text);
  size_t runes = runeCount(text);
  if (runes < width) out.append(width - runes, ' ');
  return out;
}

namespace detail {

bool writesText(const std::string& spec) {
  return !spec.empty() && (spec.back() == 's' || spec.back() == 'v');
}

std::string convertText(const std::string& spec, std::string_view text) {
  auto t = readTextSpec(spec);
  if (!t) {
    // fmt's printf has no %v, so an unreadable %v spec is sent on as %s.
    if (spec.back() != 'v') return fmt::sprintf(spec, text);
    std::string asText = spec;
    asText.back() = 's';
    return fmt::sprintf(asText, text);
  }
  // Precision cuts by runes: "%.2s" of "日本語" keeps "日本", six bytes.
  std::string_view shown = t->precision ? firstRunes(text, *t->precision) : text;
  size_t runes = runeCount(shown);
  // A text as wide as the column or wider is never cut by the width.
  if (runes >= t->width) return std::string(shown);
  size_t fill = t->width - runes;
  // "%-6s" of "日本" counts 2 runes, so it adds 4 blanks after the text; without '-', "%05s" of "ab"
  // gives "000ab".
  if (t->left) return std::string(shown) + std::string(fill, ' ');
  return std::string(fill, t->zeros ? '0' : ' ') + std::string(shown);
}

std::string goFormat(std::string_view format, std::span<const Conversion> args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // "%%" writes one '%' and consumes no argument.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && !endsSpec(format[end])) ++end;
    // A spec with no conversion letter, or more specs than arguments, throws. Arguments left
    // unused are ignored.
    if (end == format.size()) throw fmt::format_error("invalid format string");
    if (next == args.size()) throw fmt::format_error("argument not found");
    // The spec handed over runs from the '%' through the conversion letter, e.g. "%-20s".
    out += args[next++](std::string(format.substr(i, end - i + 1)));
    i = end;
  }
  return out;
}

}  // namespace detail

}  // namespace morvend
