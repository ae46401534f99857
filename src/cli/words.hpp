#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

using Words = std::vector<std::string>;

// Each helper returns a new list without the words it consumed; the caller's
// list is left as it was.

// Removes every word equal to the switch; found is true when one was removed.
std::pair<Words, bool> hasFlag(const Words& words, std::string_view name);

// Two-word form only: `--org x`. A name standing last is not taken.
std::pair<std::string, Words> flagValue(const Words& words, std::string_view name);

// As flagValue, and also the one-word form `--only=a,b`.
std::pair<std::string, Words> flag(const Words& words, std::string_view name);

// The minutes of a --hold text: empty is 0; otherwise a duration from 1m to 2h.
Result<int> holdArg(std::string_view text);

}  // namespace morvend
