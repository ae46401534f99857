/*
 * Parses key=value words against a list of allowed keys and writes each into a JSON object,
 * converting the text by the type already stored under that key. Booleans take Go's ParseBool
 * spellings, numbers must be finite decimals, and everything else is stored as a string.
 */
#include "cli/set_fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "cli/gofmt.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

// The spellings Go's strconv.ParseBool accepts, since the portal's own tools
// and scripts written against them use these.
std::optional<bool> parseBool(std::string_view s) {
  static const std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(yes), std::end(yes), s) != std::end(yes)) return true;
  if (std::find(std::begin(no), std::end(no), s) != std::end(no)) return false;
  return std::nullopt;
}

// A decimal floating-point number (80, 0.5, 1e3, -2, +7). Infinities and
// not-a-number are refused: they have no JSON form.
std::optional<double> parseNumber(std::string_view s) {
  // from_chars rejects a leading plus, so one is stripped here, but "+-5" is still refused.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be consumed, so "80x" fails; an out-of-range value like 1e999 fails
  // through ec, and an accepted "inf" or "nan" fails the finiteness test.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

Status setFields(Json& object, const std::vector<std::string>& words,
                 const std::vector<std::string>& settable) {
  for (const auto& word : words) {
    // The word is split at its first '=', so "a=b=c" sets a to "b=c"; without any '=' the whole
    // word becomes the key and is rejected below.
    auto eq = word.find('=');
    std::string key = word.substr(0, eq);
    if (eq == std::string::npos ||
        std::find(settable.begin(), settable.end(), key) == settable.end()) {
      std::vector<std::string> keys = settable;
      std::sort(keys.begin(), keys.end());
      return fail(goQuote(word) + ": give key=value, keys: " + join(keys, ", "));
    }
    std::string text = word.substr(eq + 1);
    auto current = object.find(key);
    // A key that is absent, or that holds a string, null or anything else, gets the text
    // unchanged.
    if (current != object.end() && current->is_boolean()) {
      auto b = parseBool(text);
      if (!b) return fail(key + ": true or false");
      object[key] = *b;
    } else if (current != object.end() && current->is_number()) {
      auto n = parseNumber(text);
      if (!n) return fail(key + ": a number");
      object[key] = *n;
    } else {
      object[key] = text;
    }
  }
  return {};
}

}  // namespace morvend
