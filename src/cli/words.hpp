#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

using Words = std::vector<std::string>;

// Each helper returns what it found first and then a new list without the
// words it consumed, `auto [json, rest] = hasFlag(words, "--json")`; the
// caller's list is left as it was.

struct SwitchTaken {
  bool on = false;
  Words rest;
};

struct FlagTaken {
  std::string value;  // empty when the flag is missing
  Words rest;
};

// Removes every word equal to the switch; on is true when one was removed.
SwitchTaken hasFlag(const Words& words, std::string_view name);

// Two-word form only: `--org x`. A name standing last is not taken.
FlagTaken flagValue(const Words& words, std::string_view name);

// As flagValue, and also the one-word form `--only=a,b`.
FlagTaken flag(const Words& words, std::string_view name);

// The minutes of a --hold text: empty is 0; otherwise a duration from 1m to 2h.
Result<int> holdArg(std::string_view text);

}  // namespace morvend
