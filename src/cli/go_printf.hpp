#pragma once
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/printf.h>

namespace morvend {

// printf as the portal's own tools format, for every table and line the
// program prints: the width and precision of %s count runes (code points),
// as Go's %-20s and %.5s do, whatever a rune's width on screen. fmt counts
// an East Asian wide rune or an emoji as two and cuts %.5s inside a rune, so
// one such name would shift every later column. A byte that is not UTF-8
// counts as one rune. %v is any value in its plain form, as Go's %v and fmt's
// {} write it ("42", "1.5", "true", the text itself), padded by runes too; %s
// writes a value that is not text the same way rather than failing. Every
// other conversion is fmt::sprintf's own.
template <class... A>
std::string goSprintf(std::string_view format, const A&... args);

// The text left-justified in a column of `width` runes (%-20s); a longer
// text is left as it is.
std::string padRunes(std::string_view text, size_t width);

namespace detail {

// One argument, ready to be converted by the spec that the format gives it
// ("%-20s", "%5.1f", ...).
using Conversion = std::function<std::string(const std::string& spec)>;

std::string convertText(const std::string& spec, std::string_view text);

// %s or %v: the conversions that write a value's plain text.
bool writesText(const std::string& spec);

template <class A>
Conversion conversion(const A& arg) {
  if constexpr (std::is_convertible_v<const A&, std::string_view>) {
    return [&arg](const std::string& spec) { return convertText(spec, std::string_view(arg)); };
  } else {
    return [&arg](const std::string& spec) {
      if (writesText(spec)) return convertText(spec, fmt::format("{}", arg));
      return fmt::sprintf(spec, arg);
    };
  }
}

std::string goFormat(std::string_view format, std::span<const Conversion> args);

}  // namespace detail

template <class... A>
std::string goSprintf(std::string_view format, const A&... args) {
  const std::array<detail::Conversion, sizeof...(A)> conversions{detail::conversion(args)...};
  return detail::goFormat(format, conversions);
}

}  // namespace morvend
