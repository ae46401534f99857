#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "cli/words.hpp"

namespace morvend {

struct Context;

// One sub-command of a command family: the word that names it, whether the
// words after that word fit its form, and what runs it with those words. A
// family lists its sub-commands in a table; the first entry whose word and
// form match runs, so one word may have several forms.
struct SubCommand {
  using Fits = std::function<bool(const Words& args)>;
  std::string_view word;
  Fits fits;
  std::function<int(Context& ctx, const Words& args)> run;
};

// The forms most sub-commands have.
bool anyArgs(const Words& args);
SubCommand::Fits atLeast(size_t n);
SubCommand::Fits exactly(size_t n);

// The words from the n-th on; none when there are fewer.
Words wordsFrom(const Words& words, size_t n);

// Runs the sub-command words[0] names with the words after it; nothing when
// words is empty or no entry's word and form match (the family's usage error).
std::optional<int> runSubCommand(Context& ctx, std::span<const SubCommand> table,
                                 const Words& words);

}  // namespace morvend
