#pragma once
#include "cli/words.hpp"

namespace morvend {

// `morvend projects usage <project> [--days N] [--json]`: one project's month
// so far, its days and its scenario sizes. Given the words after "usage".
int projectsUsage(const Words& words);

// `morvend usage [--from D] [--to D] [--json]`: every project over a period.
int cmdUsage(const Words& words);

}  // namespace morvend
