#pragma once
// Reads the program's usage texts into the words a shell completes: command
// words, their sub-commands, and the flags of each. The usage texts are the
// one place where the words are written down, so the completions are derived
// from them rather than kept by hand.
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace morvend_tools {

struct Grammar {
  std::set<std::string> commands;
  std::map<std::string, std::set<std::string>> subs;  // command -> sub-commands
  // "command sub" (or "command" for flags of a command without sub-commands) -> flags
  std::map<std::string, std::set<std::string>> flags;
};

Grammar readUsage(std::string_view texts);

}  // namespace morvend_tools
