#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvend {

// The members of a JSON object text, in the order written, each key decoded
// and each value as its raw text. The text must already be known to be one
// valid JSON object (checked by the parser first).
std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view object);

// Valid JSON text without white space outside strings, with <, >, & and
// U+2028/U+2029 inside strings written as \u escapes. Everything else,
// number texts included, stays as written.
std::string compactJson(std::string_view raw);

}  // namespace morvend
