#pragma once
#include <map>
#include <string>
#include <string_view>

namespace morvend {

// One URL path segment: letters, digits and - _ . ~ $ & + : = @ stay, the
// rest becomes %XX (upper case), "/" included.
std::string pathEscape(std::string_view s);

// A query component: letters, digits and - _ . ~ stay, a blank becomes "+",
// the rest %XX.
std::string queryEscape(std::string_view s);

// key=value pairs escaped and joined with "&", keys in sorted order.
std::string encodeQuery(const std::map<std::string, std::string>& values);

}  // namespace morvend
