#pragma once
#include <string>
#include <string_view>

namespace morvend {

// Every run of white space (blanks, tabs, line ends) as one blank, none at
// either end: a reason that spans lines, on one line.
std::string foldSpace(std::string_view text);

}  // namespace morvend
