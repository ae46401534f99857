#pragma once
#include <string>

namespace morvend {

// The warning of `runs start` about started scenarios that can never fit.
void printFit(const std::string& project, const std::string& only, bool full);

}  // namespace morvend
