#pragma once
// The value of a quoted scalar from its source between the quotes. The
// library's own text for these scalars costs memory out of all proportion
// (on runs of '' in single quotes, and tens of bytes for every escape in
// double quotes), so the loader reads them itself. The parser has checked
// the source before: every escape here is one it accepted.
#include <string>
#include <string_view>

namespace morvend::project {

// '' is a quote; line breaks fold as YAML folds them (blanks around a break
// go, one break is a space, each empty line after it a newline).
std::string singleQuoted(std::string_view body);

// Escapes (\t, \n, \x41, \u00e9, \U0001F600, ...) as YAML reads them, and
// the same folding, except that a break escaped with \ is no break at all
// and blanks written as escapes are kept.
std::string doubleQuoted(std::string_view body);

}  // namespace morvend::project
