#pragma once
#include <string>

#include "cli/words.hpp"

namespace morvend {

// `morvend lab ...`: the lab view, or drain, host/storage settings, history.
int cmdLab(const Words& words);

// A host's or storage's lab settings: shown, or set with key=value words.
int labSet(const std::string& kind, const Words& words);

// The raw points behind the portal's host or disk graphs.
int labHistory(const std::string& kind, const Words& words);

// Switches the drain before an upgrade and, with --wait, waits (10 s polls on
// the current clock) until no run is going.
int labDrain(const Words& words);

// `morvend settings [set key=value...]`: the portal's global settings.
int cmdSettings(const Words& words);
int settingsSet(const Words& words);

}  // namespace morvend
