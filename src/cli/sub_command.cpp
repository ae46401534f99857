/*
 * Picks and runs the sub-command a family's table names. The first word selects entries by name,
 * and the words after it are tested against each entry's form in table order.
 */
#include "cli/sub_command.hpp"

namespace morvend {

bool anyArgs(const Words&) {
  return true;
}

SubCommand::Fits atLeast(size_t n) {
  return [n](const Words& args) { return args.size() >= n; };
}

SubCommand::Fits exactly(size_t n) {
  return [n](const Words& args) { return args.size() == n; };
}

Words wordsFrom(const Words& words, size_t n) {
  if (n >= words.size()) return {};
  return Words(words.begin() + static_cast<long>(n), words.end());
}

std::optional<int> runSubCommand(Context& ctx, std::span<const SubCommand> table,
                                 const Words& words) {
  if (words.empty()) return std::nullopt;
  Words args = wordsFrom(words, 1);
  for (const auto& sub : table) {
    // The first match wins, so for one word a narrower form must stand before a broader one.
    if (sub.word == words[0] && sub.fits(args)) return sub.run(ctx, args);
  }
  return std::nullopt;
}

}  // namespace morvend
