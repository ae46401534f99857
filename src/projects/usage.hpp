#pragma once
#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// `morvend projects usage <project> [--days N] [--json]`: one project's month
// so far, its days and its scenario sizes. Given the words after "usage".
int projectsUsage(Context& ctx, const Words& words);

// `morvend usage [--from D] [--to D] [--json]`: every project over a period.
int cmdUsage(Context& ctx, const Words& words);

}  // namespace morvend
