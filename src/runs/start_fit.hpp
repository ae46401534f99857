#pragma once
#include <string>

#include "cli/context.hpp"

namespace morvend {

// The warning of `runs start` about started scenarios that can never fit.
void printFit(Context& ctx, const std::string& project, const std::string& only, bool full);

}  // namespace morvend
