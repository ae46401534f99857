#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/words.hpp"

namespace morvend {

// A valued flag that tells "absent" from "set to empty": `--runs ""` and
// `--runs=` clear a setting, a missing `--runs` keeps it. Takes the two-word
// form (a name standing last is not taken) and the name=value form; the first
// word that matches either decides.
std::pair<std::optional<std::string>, Words> flagSet(const Words& words, std::string_view name);

}  // namespace morvend
