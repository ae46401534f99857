/*
 * Pulls switches and flags out of a word list, returning what was found together with a new list
 * of the remaining words, and checks a --hold duration.
 */
#include "cli/words.hpp"

#include "cli/duration.hpp"

namespace morvend {

// Every occurrence is dropped, so a repeated switch counts once.
SwitchTaken hasFlag(const Words& words, std::string_view name) {
  SwitchTaken taken;
  for (const auto& w : words) {
    if (w == name) {
      taken.on = true;
    } else {
      taken.rest.push_back(w);
    }
  }
  return taken;
}

namespace {

FlagTaken takeFlag(const Words& words, std::string_view name, bool oneWord) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // The first match wins: for --org a --org b the value is a, and --org b stays in rest.
    if (w == name && i + 1 < words.size()) {
      Words rest(words.begin(), words.begin() + static_cast<long>(i));
      rest.insert(rest.end(), words.begin() + static_cast<long>(i) + 2, words.end());
      return {words[i + 1], rest};
    }
    // The '=' test right after the name keeps --onlyx from matching --only, while --only=a,b gives
    // a,b.
    if (oneWord && w.size() > name.size() && w.starts_with(name) && w[name.size()] == '=') {
      Words rest(words.begin(), words.begin() + static_cast<long>(i));
      rest.insert(rest.end(), words.begin() + static_cast<long>(i) + 1, words.end());
      return {w.substr(name.size() + 1), rest};
    }
  }
  return {"", words};
}

}  // namespace

FlagTaken flagValue(const Words& words, std::string_view name) {
  return takeFlag(words, name, false);
}

FlagTaken flag(const Words& words, std::string_view name) {
  return takeFlag(words, name, true);
}

Result<int> holdArg(std::string_view text) {
  if (text.empty()) return 0;
  auto d = parseDuration(text);
  // The range is checked before conversion, and the cast to minutes truncates, so 90s passes and
  // gives 1.
  if (!d || *d < std::chrono::minutes(1) || *d > std::chrono::hours(2)) {
    return fail("--hold: a duration from 1m to 2h (e.g. 30m)");
  }
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(*d).count());
}

}  // namespace morvend
