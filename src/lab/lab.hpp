#pragma once
#include <string>

#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// `morvend lab ...`: the lab view, or drain, host/storage settings, history.
int cmdLab(Context& ctx, const Words& words);

// A host's or storage's lab settings: shown, or set with key=value words.
int labSet(Context& ctx, const std::string& kind, const Words& words);

// The raw points behind the portal's host or disk graphs.
int labHistory(Context& ctx, const std::string& kind, const Words& words);

// Switches the drain before an upgrade and, with --wait, waits (10 s polls on
// the current clock) until no run is going.
int labDrain(Context& ctx, const Words& words);

// `morvend settings [set key=value...]`: the portal's global settings.
int cmdSettings(Context& ctx, const Words& words);
int settingsSet(Context& ctx, const Words& words);

}  // namespace morvend
