/*
 * Hands out one shared Patterns and one shared Vocabulary, each built by a function-local static
 * on its first call. matches uses a partial match, so only the anchors written in a pattern make
 * it cover the whole text.
 */
#include "project/patterns.hpp"

#include <algorithm>

namespace morvend::project {

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

bool matches(const RE2& re, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

const Vocabulary& vocabulary() {
  static const Vocabulary v;
  return v;
}

bool Vocabulary::isBuiltinStage(std::string_view name) const {
  return std::find(std::begin(builtinStages), std::end(builtinStages), name) !=
         std::end(builtinStages);
}

}  // namespace morvend::project
