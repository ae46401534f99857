#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace morvend {

// Leading and trailing white space (blanks, tabs, line ends) removed.
std::string_view trimSpace(std::string_view s);

std::string join(const std::vector<std::string>& items, std::string_view sep);

// Every piece between separators, empty pieces kept: "a,,b" gives a, "", b.
std::vector<std::string> split(std::string_view text, char sep);

}  // namespace morvend
