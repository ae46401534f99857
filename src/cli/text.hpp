#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvend {

// Leading and trailing white space (blanks, tabs, line ends) removed.
std::string_view trimSpace(std::string_view s);

// Whether two texts are the same but for the case of ASCII letters: header
// names, JSON keys, hexadecimal digests, host names. Other bytes must match.
bool equalFold(std::string_view a, std::string_view b);

std::string join(const std::vector<std::string>& items, std::string_view sep);

// Every piece between separators, empty pieces kept: "a,,b" gives a, "", b.
std::vector<std::string> split(std::string_view text, char sep);

// The UTF-8 bytes of one code point, appended.
void appendUtf8(std::string& out, uint32_t cp);

}  // namespace morvend
