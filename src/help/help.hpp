#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// What a help query found in the manual: the selected sections' text (empty
// when none was selected) or, failing that, the headings that mention it.
struct ManualHit {
  std::string text;
  std::vector<std::string> related;
};

// The sections of the CLI manual whose command text is the query or starts
// with it as whole words; otherwise the headings whose command text contains it.
ManualHit manualSection(std::string_view md, std::string_view query);

// `morvend help <words>`: the manual's sections on those command words.
int cmdHelp(Context& ctx, const Words& words);

// `morvend runs list --help` (or `-h`): the command words before the switch,
// when the switch stands last and the words name a command of the manual as
// a whole (what `help` would print sections for). Nothing otherwise, so a
// trailing --help keeps whatever it meant where it names no command.
std::optional<Words> helpRequest(const Words& args);

// cmdHelp against a given manual (none: the build carries no manual).
int helpFrom(Context& ctx, std::optional<std::string_view> manual, const Words& words);

}  // namespace morvend
