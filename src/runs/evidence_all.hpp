#pragma once
#include <optional>
#include <string>

#include "cli/context.hpp"
#include "portal/download.hpp"

namespace morvend {

// `runs evidence <id> --all [--scenario s] [-o dir]`: every evidence file of
// the run (or of one scenario) into dir/<scenario>/<name>, default run-<id>.
// Exit 0 only when every file is here and verified.
int runsEvidenceAll(Context& ctx, const std::string& id, const std::optional<std::string>& scenario,
                    std::string dir, const dlOpts& opts);

}  // namespace morvend
